#pragma once

#include "Support/UserDefaults.h"

#include <QString>
#include <QUrl>

#include <optional>

// The build configuration of the outside services. Each value comes from the
// build-info resource (CMake options at build time) unless a settings key
// overrides it; none is written into the code. An absent or unusable value
// switches its feature off.
namespace OAuthConfig {

inline const QString googleClientIDKey = QStringLiteral("oauth.google.clientID");
inline const QString slackAuthURLKey = QStringLiteral("oauth.slack.authURL");
inline const QString aiProxyURLKey = QStringLiteral("ai.proxyURL");

std::optional<QString> googleClientID(const UserDefaults &store = UserDefaults::shared());
std::optional<QUrl> slackAuthURL(const UserDefaults &store = UserDefaults::shared());
std::optional<QUrl> aiProxyURL(const UserDefaults &store = UserDefaults::shared());
bool isSlackOAuthConfigured(const UserDefaults &store = UserDefaults::shared());

// An address as the configuration accepts it: trimmed, one trailing "/"
// dropped; https with a host, or http/https on localhost or 127.0.0.1.
std::optional<QUrl> acceptedURL(const QString &text);

} // namespace OAuthConfig
