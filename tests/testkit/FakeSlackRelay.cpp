#include "testkit/FakeSlackRelay.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace QuorvantaTest {

FakeSlackRelay::FakeSlackRelay(QString basePath) : m_basePath(std::move(basePath))
{
    http.onHandler(QStringLiteral("GET"), authorizePath(), [this](const FakeHttpServer::Request &r) { return authorize(r); });
    http.onHandler(QStringLiteral("POST"), tokenPath(), [this](const FakeHttpServer::Request &r) { return token(r); });
}

FakeHttpServer::Response FakeSlackRelay::authorize(const FakeHttpServer::Request &request)
{
    const QUrlQuery query(request.query);
    std::lock_guard guard(m_lock);
    m_authorizes.append(query);

    const QString port = query.queryItemValue(QStringLiteral("port"), QUrl::FullyDecoded);
    bool portOK = false;
    const int number = port.toInt(&portOK);
    if (!portOK || number <= 0 || number > 65535)
        return FakeHttpServer::Response::text("no port", 400);

    QUrl target(QStringLiteral("http://127.0.0.1:%1/slack/callback").arg(number));
    if (m_redirectQuery) {
        target.setQuery(QString::fromUtf8(*m_redirectQuery), QUrl::StrictMode);
    } else {
        QUrlQuery back;
        back.addQueryItem(QStringLiteral("state"),
                          QString::fromUtf8(QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded))));
        if (m_error)
            back.addQueryItem(QStringLiteral("error"), QString::fromUtf8(QUrl::toPercentEncoding(*m_error)));
        else
            back.addQueryItem(QStringLiteral("code"), QString::fromUtf8(QUrl::toPercentEncoding(m_code)));
        target.setQuery(back);
    }
    FakeHttpServer::Response response;
    response.status = 302;
    response.contentType = "text/html";
    response.body = "<html><body>Back to the app</body></html>";
    response.headers.append({"Location", target.toEncoded()});
    return response;
}

FakeHttpServer::Response FakeSlackRelay::token(const FakeHttpServer::Request &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString code = body.value(QStringLiteral("code")).toString();
    std::lock_guard guard(m_lock);
    m_codes.append(code);
    FakeHttpServer::Response response;
    if (m_tokenResponse) {
        response = *m_tokenResponse;
    } else if (code != m_code) {
        response = FakeHttpServer::Response::json(R"({"ok":false,"error":"invalid_code"})");
    } else {
        const QJsonObject answer{{QStringLiteral("ok"), true}, {QStringLiteral("access_token"), m_token}};
        response = FakeHttpServer::Response::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
    if (m_tokenDelayMs > 0)
        response.delayMs = m_tokenDelayMs;
    return response;
}

void FakeSlackRelay::setTokenDelay(int ms)
{
    std::lock_guard guard(m_lock);
    m_tokenDelayMs = ms;
}

void FakeSlackRelay::setCode(const QString &code)
{
    std::lock_guard guard(m_lock);
    m_code = code;
}

void FakeSlackRelay::setToken(const QString &token)
{
    std::lock_guard guard(m_lock);
    m_token = token;
}

void FakeSlackRelay::setError(std::optional<QString> error)
{
    std::lock_guard guard(m_lock);
    m_error = std::move(error);
}

void FakeSlackRelay::setRedirectQuery(std::optional<QByteArray> query)
{
    std::lock_guard guard(m_lock);
    m_redirectQuery = std::move(query);
}

void FakeSlackRelay::setTokenResponse(FakeHttpServer::Response response)
{
    std::lock_guard guard(m_lock);
    m_tokenResponse = std::move(response);
}

QList<QUrlQuery> FakeSlackRelay::authorizeRequests() const
{
    std::lock_guard guard(m_lock);
    return m_authorizes;
}

QList<QString> FakeSlackRelay::exchangedCodes() const
{
    std::lock_guard guard(m_lock);
    return m_codes;
}

} // namespace QuorvantaTest
