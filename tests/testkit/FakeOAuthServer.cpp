/*
 * Plays the sign-in side of OAuth on a loopback HTTP server. The consent address records its query
 * and redirects at once to the caller's redirect_uri with a code, as if the user had agreed, and
 * the revoke address answers with an empty object. The token and userinfo addresses get no script
 * here; a test adds them through http, with bodies built by tokenAnswer() and jwt(). The code and
 * the recorded consents are shared with the server's threads under m_lock.
 */
#include "testkit/FakeOAuthServer.h"

#include <QJsonDocument>

namespace QuorvantaTest {

FakeOAuthServer::FakeOAuthServer()
{
    http.onHandler(QStringLiteral("GET"), QStringLiteral("/o/oauth2/v2/auth"), [this](const FakeHttpServer::Request &request) {
        const QUrlQuery query(request.query);
        QString code;
        {
            std::lock_guard guard(m_lock);
            m_consents.append(query);
            code = m_code;
        }
        // The address is percent-encoded inside the query, so "%3A%2F%2F" has to become "://"
        // before it can be parsed as a URL.
        QUrl target(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery back;
        // Returned unchanged, so the client can match the redirect to its own request. The scope
        // is echoed likewise, which grants all that was asked.
        back.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        back.addQueryItem(QStringLiteral("code"), code);
        back.addQueryItem(QStringLiteral("scope"), query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded));
        // Replaces any query the redirect_uri already had.
        target.setQuery(back);
        FakeHttpServer::Response response;
        response.status = 302;
        response.contentType = "text/html";
        response.body = "<html><body>Redirecting</body></html>";
        // The encoded form keeps the header value plain ASCII.
        response.headers.append({"Location", target.toEncoded()});
        return response;
    });
    http.on(QStringLiteral("POST"), QStringLiteral("/revoke"), FakeHttpServer::Response::json("{}"));
}

GoogleAuth::Endpoints FakeOAuthServer::endpoints() const
{
    return GoogleAuth::Endpoints{http.url(QStringLiteral("/o/oauth2/v2/auth")), http.url(QStringLiteral("/token")),
                                 http.url(QStringLiteral("/revoke")), http.url(QStringLiteral("/v1/userinfo"))};
}

void FakeOAuthServer::setCode(const QString &code)
{
    std::lock_guard guard(m_lock);
    m_code = code;
}

QList<QUrlQuery> FakeOAuthServer::consentRequests() const
{
    std::lock_guard guard(m_lock);
    return m_consents;
}

QByteArray FakeOAuthServer::tokenAnswer(const QString &accessToken, std::optional<QString> refreshToken,
                                        std::optional<qint64> expiresIn, std::optional<QString> scope,
                                        std::optional<QString> idToken)
{
    QJsonObject o{{QStringLiteral("access_token"), accessToken}, {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
    // An absent value leaves its key out altogether, while an empty text is still written, so a
    // test can tell the two cases apart.
    if (refreshToken)
        o.insert(QStringLiteral("refresh_token"), *refreshToken);
    if (expiresIn)
        o.insert(QStringLiteral("expires_in"), *expiresIn);
    if (scope)
        o.insert(QStringLiteral("scope"), *scope);
    if (idToken)
        o.insert(QStringLiteral("id_token"), *idToken);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString FakeOAuthServer::jwt(const QJsonObject &claims)
{
    // The parts of a JWT use the URL alphabet of Base64 without trailing "=".
    const auto encode = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // The third part is a fixed text, not computed from the claims, so the token suits code that
    // reads claims without verifying the signature.
    return encode(R"({"alg":"RS256","typ":"JWT"})") + QLatin1Char('.') +
           encode(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + QStringLiteral(".c2lnbmF0dXJl");
}

QMap<QString, QString> FakeOAuthServer::form(const QByteArray &body)
{
    QMap<QString, QString> out;
    const QUrlQuery query(QString::fromUtf8(body));
    // Percent escapes are decoded but a "+" stays a plus. Of a repeated name the last value is
    // kept.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        out.insert(name, value);
    return out;
}

} // namespace QuorvantaTest
