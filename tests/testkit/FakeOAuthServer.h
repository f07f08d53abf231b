#pragma once

#include "Auth/GoogleAuth.h"
#include "testkit/FakeHttpServer.h"

#include <QJsonObject>
#include <QUrlQuery>

#include <mutex>

namespace QuorvantaTest {

// Google's OAuth endpoints played on 127.0.0.1: the consent page redirects the
// browser to the redirect address with a code and the request's state; the
// token, revocation and userinfo answers are scripted by the test through http.
class FakeOAuthServer {
public:
    FakeOAuthServer();

    GoogleAuth::Endpoints endpoints() const;

    // The code the consent page hands out.
    void setCode(const QString &code);
    // The consent requests received so far (their query items).
    QList<QUrlQuery> consentRequests() const;

    // A token answer; absent fields are left out.
    static QByteArray tokenAnswer(const QString &accessToken, std::optional<QString> refreshToken = QStringLiteral("refresh-1"),
                                  std::optional<qint64> expiresIn = 3599, std::optional<QString> scope = std::nullopt,
                                  std::optional<QString> idToken = std::nullopt);
    // An unsigned JSON Web Token with the given claims.
    static QString jwt(const QJsonObject &claims);
    // The form parameters of a request body.
    static QMap<QString, QString> form(const QByteArray &body);

    FakeHttpServer http;

private:
    mutable std::mutex m_lock;
    QString m_code = QStringLiteral("code-1");
    QList<QUrlQuery> m_consents;
};

} // namespace QuorvantaTest
