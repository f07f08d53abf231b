#include "App/SlackConnecting.h"

#include "Services/Slack/SlackTokenNotifier.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <QMetaObject>

SlackConnecting::~SlackConnecting() = default;

std::optional<SlackAccountInfo> SlackConnecting::decodeInfo(const QByteArray &json)
{
    try {
        return SlackAccountInfo::fromJSON(JSONReader::parse(json));
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

namespace {
class NotifierSlack final : public SlackConnecting {
public:
    ~NotifierSlack() override { QObject::disconnect(m_connection); }

    void setTokenInvalidHandler(TokenInvalid handler) override
    {
        QObject::disconnect(m_connection);
        auto &notifier = SlackTokenNotifier::shared();
        // Queued to the notifier's (the application's) thread whatever thread posts.
        m_connection = QObject::connect(
            &notifier, &SlackTokenNotifier::slackTokenInvalid, &notifier,
            [handler = std::move(handler)](const QString &code, const QString &tokenRef) {
                handler(code.isEmpty() ? std::nullopt : std::optional<QString>(code), tokenRef);
            },
            Qt::QueuedConnection);
    }

private:
    QMetaObject::Connection m_connection;
};
} // namespace

std::shared_ptr<SlackConnecting> SlackConnecting::system()
{
    return std::make_shared<NotifierSlack>();
}
