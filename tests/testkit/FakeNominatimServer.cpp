/*
 * Answers GET /search from a table keyed by the decoded q text. Tests fill the table through
 * setAnswer(), which setPlace() also uses, while the server's threads read it, so one mutex guards
 * it. The queries come from the request log of the HTTP server, not from the table, and so survive
 * clear().
 */
#include "testkit/FakeNominatimServer.h"

#include "Support/HTTP.h"

#include <QHash>
#include <QNetworkAccessManager>

#include <mutex>

namespace QuorvantaTest {

struct FakeNominatimServer::State {
    std::mutex lock;
    QHash<QString, FakeHttpServer::Response> answers;
};

FakeNominatimServer::FakeNominatimServer() : d(std::make_shared<State>())
{
    const std::shared_ptr<State> state = d;
    // The handler shares ownership of the state instead of using this, so the table lives as long
    // as the handler does.
    m_http.onHandler(QStringLiteral("GET"), QStringLiteral("/search"), [state](const FakeHttpServer::Request &request) {
        std::lock_guard guard(state->lock);
        const auto it = state->answers.constFind(request.param(QStringLiteral("q")));
        if (it != state->answers.cend())
            return *it;
        return FakeHttpServer::Response::json("[]");
    });
}

FakeNominatimServer::~FakeNominatimServer()
{
    // Idle keep-alive connections of the shared session would hold the
    // server's workers until their timeout; close them first.
    HTTP::session().manager()->clearConnectionCache();
    m_http.stop();
}

void FakeNominatimServer::setPlace(const QString &query, double latitude, double longitude)
{
    setAnswer(query, FakeHttpServer::Response::json("[" + hit(latitude, longitude) + "]"));
}

void FakeNominatimServer::setAnswer(const QString &query, FakeHttpServer::Response response)
{
    std::lock_guard guard(d->lock);
    // Replaces an earlier answer for the same text.
    d->answers.insert(query, std::move(response));
}

void FakeNominatimServer::clear()
{
    std::lock_guard guard(d->lock);
    d->answers.clear();
}

QStringList FakeNominatimServer::queries() const
{
    QStringList out;
    // One entry per request, repeats included; a request without q gives an empty text.
    for (const auto &request : searches())
        out.append(request.param(QStringLiteral("q")));
    return out;
}

QByteArray FakeNominatimServer::hit(double latitude, double longitude)
{
    // Seven fixed decimals keep small values out of exponent form: 48.2 is written as
    // "48.2000000".
    return QStringLiteral("{\"place_id\":1,\"lat\":\"%1\",\"lon\":\"%2\",\"category\":\"place\",\"type\":\"house\","
                          "\"display_name\":\"Somewhere\"}")
        .arg(latitude, 0, 'f', 7)
        .arg(longitude, 0, 'f', 7)
        .toUtf8();
}

} // namespace QuorvantaTest
