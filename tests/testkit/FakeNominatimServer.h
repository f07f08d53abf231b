#pragma once

#include "testkit/FakeHttpServer.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace QuorvantaTest {

// A loopback stand-in for the Nominatim search endpoint (GET /search with
// format, limit and q). Places are scripted by their query text and answered
// as jsonv2 arrays with "lat" and "lon" as text; an unknown text gets "[]".
// Any answer (status, malformed body, delay) can be scripted per text.
//
// Every request is recorded by the underlying FakeHttpServer (http()).
class FakeNominatimServer {
public:
    FakeNominatimServer();
    ~FakeNominatimServer();
    FakeNominatimServer(const FakeNominatimServer &) = delete;
    FakeNominatimServer &operator=(const FakeNominatimServer &) = delete;

    FakeHttpServer &http() { return m_http; }
    // The base address the client is given.
    QString baseUrl() const { return m_http.baseUrl(); }

    // The text is found at this position.
    void setPlace(const QString &query, double latitude, double longitude);
    // The text gets exactly this answer.
    void setAnswer(const QString &query, FakeHttpServer::Response response);
    // Forgets every scripted place and answer.
    void clear();

    // The search requests received, in order.
    QList<FakeHttpServer::Request> searches() const { return m_http.requests(QStringLiteral("/search")); }
    // The q values of the search requests received, in order.
    QStringList queries() const;
    int count() const { return static_cast<int>(searches().size()); }

    // One hit in the service's jsonv2 shape.
    static QByteArray hit(double latitude, double longitude);

private:
    struct State;
    std::shared_ptr<State> d;
    FakeHttpServer m_http;
};

} // namespace QuorvantaTest
