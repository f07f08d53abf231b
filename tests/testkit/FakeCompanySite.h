#pragma once

#include "Services/AI/CompanySites.h"
#include "testkit/FakeHttpServer.h"

#include <QHostAddress>
#include <QMap>
#include <QStringList>

#include <memory>

namespace QuorvantaTest {

// Company home pages on one loopback server. Pages are scripted per host name
// and path (the Host header tells the names apart), and a resolver stands in
// for DNS: each scripted name resolves to the server's address unless a test
// gives it other addresses.
//
// The server's address is loopback, which a real CompanySites refuses: a test
// lets it through with testingAllowance(), the only way to do so.
class FakeCompanySite {
public:
    using Response = FakeHttpServer::Response;
    using Request = FakeHttpServer::Request;

    FakeCompanySite();
    // Releases answers that hang, then stops the server.
    ~FakeCompanySite();
    FakeCompanySite(const FakeCompanySite &) = delete;
    FakeCompanySite &operator=(const FakeCompanySite &) = delete;

    FakeHttpServer &http() { return m_http; }
    quint16 port() const { return m_http.port(); }
    static QHostAddress address() { return QHostAddress(QHostAddress::LocalHost); }

    // Plain http on the server's port, names resolved by resolver(), and the
    // given clock timing each request.
    CompanySites::HomePages homePages(std::shared_ptr<Async::Clock> clock = nullptr) const;
    // The server's address allowed.
    static CompanySites::TestingAllowance testingAllowance();
    // A resolver answering from the table below; other names do not resolve.
    CompanySites::Resolver resolver() const;

    // --- Scripts (host names in lower case; path "/" is the home page) ---
    void on(const QString &host, Response response, const QString &path = QStringLiteral("/"));
    void page(const QString &host, const QByteArray &html, const QString &path = QStringLiteral("/"));
    void redirect(const QString &host, const QString &location, int status = 302,
                  const QString &path = QStringLiteral("/"));
    // Answers nothing until the fake is destroyed.
    void hang(const QString &host);
    // Sends `total` bytes (forever when 0) in chunks of `chunk`, waiting `pauseMs` between chunks.
    void stream(const QString &host, const QByteArray &head, qint64 total, int chunk = 64 * 1024, int pauseMs = 0,
                const QByteArray &contentType = "text/html");
    // The addresses a name resolves to (replacing the server's address).
    void setAddresses(const QString &host, QList<QHostAddress> addresses);

    // --- What arrived ---
    // Requests that named this host (and path, when given).
    QList<Request> requests(const QString &host, const QString &path = QString()) const;
    int count(const QString &host) const { return static_cast<int>(requests(host).size()); }
    // Every name looked up, in order.
    QStringList lookups() const;
    // The host name of a request's Host header, without the port.
    static QString hostOf(const Request &request);

private:
    struct State;
    std::shared_ptr<State> d;
    FakeHttpServer m_http;
};

} // namespace QuorvantaTest
