/*
 * Joins three Slack parts behind one interface: the browser sign-in of SlackAuth, a new client for
 * each service() call, and the token reports of the shared notifier. One handler at most is
 * connected at a time, and the stored connection is what replaces or removes it. system() and
 * over() differ in the SlackAuth and base address they use, not in the notifier.
 */
#include "App/SlackConnecting.h"

#include "Services/Slack/SlackAuth.h"
#include "Services/Slack/SlackTokenNotifier.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <QMetaObject>

SlackConnecting::~SlackConnecting() = default;

std::optional<SlackAccountInfo> SlackConnecting::decodeInfo(const QByteArray &json)
{
    // A DecodingError from the parse and one from the record itself both end as an absent record;
    // other exceptions pass through.
    try {
        return SlackAccountInfo::fromJSON(JSONReader::parse(json));
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

namespace {
class NotifierSlack final : public SlackConnecting {
public:
    // A null auth stands for SlackAuth::shared(), made on first use.
    NotifierSlack(SlackAuth *auth, QString baseURL) : m_auth(auth), m_baseURL(std::move(baseURL)) {}
    // The connection's context is the shared notifier, not this object, so without this the
    // handler would still be called after the object is gone.
    ~NotifierSlack() override { QObject::disconnect(m_connection); }

    void setTokenInvalidHandler(TokenInvalid handler) override
    {
        QObject::disconnect(m_connection);
        auto &notifier = SlackTokenNotifier::shared();
        // Queued to the notifier's (the application's) thread whatever thread posts.
        m_connection = QObject::connect(
            &notifier, &SlackTokenNotifier::slackTokenInvalid, &notifier,
            [handler = std::move(handler)](const QString &code, const QString &tokenRef) {
                // An empty code in the signal means there is none, and the handler receives it as
                // an absent value.
                handler(code.isEmpty() ? std::nullopt : std::optional<QString>(code), tokenRef);
            },
            Qt::QueuedConnection);
    }

    QCoro::Task<QString> signIn() override { return auth().signIn(); }
    void cancelSignIn() override { auth().cancel(); }
    SlackService service(const QString &token) const override { return SlackService(token, m_baseURL); }

private:
    SlackAuth &auth() const { return m_auth ? *m_auth : SlackAuth::shared(); }

    SlackAuth *m_auth;
    QString m_baseURL;
    QMetaObject::Connection m_connection;
};
} // namespace

std::shared_ptr<SlackConnecting> SlackConnecting::system()
{
    return std::make_shared<NotifierSlack>(nullptr, SlackService::defaultBaseURL());
}

std::shared_ptr<SlackConnecting> SlackConnecting::over(SlackAuth &auth, QString baseURL)
{
    return std::make_shared<NotifierSlack>(&auth, std::move(baseURL));
}
