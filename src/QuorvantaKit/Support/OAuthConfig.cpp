/*
 * Looks up each service's setting in the store first and in the build info second; the two URL
 * settings then pass through acceptedURL, which yields either a usable address or nothing. Values
 * are read afresh on every call, so a changed override counts from the next one.
 */
#include "Support/OAuthConfig.h"

#include "Support/AppInfo.h"

namespace {

std::optional<QString> configured(const UserDefaults &store, const QString &key, const QString &infoKey)
{
    // A missing or blank override counts as none, so clearing the setting brings the build's value
    // back.
    const QString override = store.string(key).value_or(QString()).trimmed();
    if (!override.isEmpty())
        return override;
    return AppInfo::infoValue(infoKey);
}

std::optional<QUrl> configuredURL(const UserDefaults &store, const QString &key, const QString &infoKey)
{
    const auto text = configured(store, key, infoKey);
    if (!text)
        return std::nullopt;
    // An override that is refused here gives no URL at all; the build's value is not tried in its
    // place.
    return OAuthConfig::acceptedURL(*text);
}

} // namespace

namespace OAuthConfig {

std::optional<QString> googleClientID(const UserDefaults &store)
{
    return configured(store, googleClientIDKey, QStringLiteral("QVGoogleClientID"));
}

std::optional<QUrl> slackAuthURL(const UserDefaults &store)
{
    return configuredURL(store, slackAuthURLKey, QStringLiteral("QVSlackAuthURL"));
}

std::optional<QUrl> aiProxyURL(const UserDefaults &store)
{
    return configuredURL(store, aiProxyURLKey, QStringLiteral("QVAIProxyURL"));
}

bool isSlackOAuthConfigured(const UserDefaults &store) { return slackAuthURL(store).has_value(); }

std::optional<QUrl> acceptedURL(const QString &raw)
{
    QString text = raw.trimmed();
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // Checked after the chop, since a lone "/" becomes empty only then.
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A valid URL may still lack a host, as a relative path does.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https"))
        return url;
    // Plain http only to this machine (a local development server).
    const QString host = url.host();
    if (scheme == QLatin1String("http") && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")))
        return url;
    return std::nullopt;
}

} // namespace OAuthConfig
