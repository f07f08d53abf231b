#pragma once

#include "testkit/FakeHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <mutex>
#include <optional>

namespace QuorvantaTest {

// The product web site's Slack sign-in relay played on 127.0.0.1, under a
// base path of the test's choice. Its "slack/authorize" page sends the
// browser back to 127.0.0.1 on the requested port at "/slack/callback" with
// the state unchanged and a code (or an error, when the test sets one); its
// "slack/token" answers {"ok":true,"access_token":...} for the code it handed
// out and {"ok":false,"error":"invalid_code"} for any other, unless the test
// scripts another answer through http.
class FakeSlackRelay {
public:
    explicit FakeSlackRelay(QString basePath = QString());

    // The relay base address the app is configured with (no trailing "/").
    QString baseUrl() const { return http.baseUrl() + m_basePath; }
    QString authorizePath() const { return m_basePath + QStringLiteral("/slack/authorize"); }
    QString tokenPath() const { return m_basePath + QStringLiteral("/slack/token"); }

    // The code the authorize page hands out, and the token it is traded for.
    void setCode(const QString &code);
    void setToken(const QString &token);
    // The authorize page sends this error instead of a code.
    void setError(std::optional<QString> error);
    // Replaces the redirect's query with the given one (state and all).
    void setRedirectQuery(std::optional<QByteArray> query);
    // Replaces the token answer.
    void setTokenResponse(FakeHttpServer::Response response);
    // Holds every token answer back this long.
    void setTokenDelay(int ms);

    // The authorize requests received so far (their query items).
    QList<QUrlQuery> authorizeRequests() const;
    // The codes of the token requests received so far.
    QList<QString> exchangedCodes() const;

    FakeHttpServer http;

private:
    FakeHttpServer::Response authorize(const FakeHttpServer::Request &request);
    FakeHttpServer::Response token(const FakeHttpServer::Request &request);

    QString m_basePath;
    mutable std::mutex m_lock;
    QString m_code = QStringLiteral("relay-code-1");
    QString m_token = QStringLiteral("xoxp-relay-token-1");
    std::optional<QString> m_error;
    std::optional<QByteArray> m_redirectQuery;
    std::optional<FakeHttpServer::Response> m_tokenResponse;
    int m_tokenDelayMs = 0;
    QList<QUrlQuery> m_authorizes;
    QList<QString> m_codes;
};

} // namespace QuorvantaTest
