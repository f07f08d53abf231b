#include "App/SlackConnecting.h"

#include <QJsonDocument>
#include <QJsonObject>

SlackConnecting::~SlackConnecting() = default;

std::optional<SlackConnecting::AccountInfo> SlackConnecting::AccountInfo::decode(const QByteArray &json)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue team = object.value(QStringLiteral("team"));
    const QJsonValue photo = object.value(QStringLiteral("photoURL"));
    if (!name.isString() || !team.isString() || !(photo.isUndefined() || photo.isNull() || photo.isString()))
        return std::nullopt;
    AccountInfo info{name.toString(), team.toString(), std::nullopt};
    if (photo.isString()) {
        const QUrl url(photo.toString(), QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        info.photoURL = url;
    }
    return info;
}

namespace {
class InactiveSlack final : public SlackConnecting {
public:
    void setTokenInvalidHandler(TokenInvalid) override {}
};
} // namespace

std::shared_ptr<SlackConnecting> SlackConnecting::inactive()
{
    return std::make_shared<InactiveSlack>();
}
