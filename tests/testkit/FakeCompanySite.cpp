/*
 * Plays many company web sites from one loopback server by choosing each answer from the request's
 * Host header and path. Scripts live in a shared state that the server's fallback handler reads
 * under a lock, on whichever thread serves the request. Scripting a host also gives it an entry in
 * the address table, which the resolver answers from in place of DNS. That table and the lookup
 * log belong to the main thread, while the scripts and the release flag are guarded by the mutex.
 */
#include "testkit/FakeCompanySite.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace QuorvantaTest {

struct FakeCompanySite::State {
    std::mutex lock;
    std::condition_variable released;
    bool releasing = false;
    QMap<std::pair<QString, QString>, FakeHttpServer::Handler> scripts;
    // Used on the main thread only.
    QMap<QString, QList<QHostAddress>> addresses;
    QStringList lookups;
};

namespace {

// Takes its arguments by value so the coroutine owns them even if the resolver that started it is
// gone. The raw pointers point into the state that the owner tracks, so they may be used only
// after the expiry check. A lookup cancelled beforehand is not logged. An unknown name is logged
// and yields an empty list.
QCoro::Task<QList<QHostAddress>> answerLookup(std::weak_ptr<void> owner, QMap<QString, QList<QHostAddress>> *table,
                                              QStringList *lookups, QString name, Async::CancelToken token)
{
    token.throwIfCancelled();
    if (owner.expired())
        co_return QList<QHostAddress>();
    lookups->append(name);
    co_return table->value(name);
}

} // namespace

FakeCompanySite::FakeCompanySite() : d(std::make_shared<State>())
{
    auto state = d;
    m_http.setFallback([state](const Request &request) {
        FakeHttpServer::Handler handler;
        {
            std::lock_guard guard(state->lock);
            // The handler is copied out so it can run after the lock is released. Hanging and
            // streaming handlers take this same non-recursive mutex, so calling them here would
            // deadlock.
            handler = state->scripts.value({hostOf(request), request.path});
        }
        Response response = handler ? handler(request) : Response{404, "<html><title>Not here</title></html>", "text/html"};
        // Each answer closes its connection, so stopping the server never waits for an idle one.
        response.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        return response;
    });
}

FakeCompanySite::~FakeCompanySite()
{
    {
        std::lock_guard guard(d->lock);
        // Has to come before the server stops: a hanging handler would otherwise hold its request
        // until its own 60 second limit, and an endless stream would never finish.
        d->releasing = true;
    }
    d->released.notify_all();
    m_http.stop();
}

CompanySites::HomePages FakeCompanySite::homePages(std::shared_ptr<Async::Clock> clock) const
{
    CompanySites::HomePages pages;
    pages.scheme = QStringLiteral("http");
    pages.port = port();
    pages.resolve = resolver();
    pages.clock = std::move(clock);
    return pages;
}

CompanySites::TestingAllowance FakeCompanySite::testingAllowance() { return {{address()}}; }

CompanySites::Resolver FakeCompanySite::resolver() const
{
    std::weak_ptr<void> owner = d;
    auto *table = &d->addresses;
    auto *lookups = &d->lookups;
    return [owner, table, lookups](QString name, Async::CancelToken token) {
        return answerLookup(owner, table, lookups, std::move(name), std::move(token));
    };
}

void FakeCompanySite::on(const QString &host, Response response, const QString &path)
{
    std::lock_guard guard(d->lock);
    // Scripting the same host and path again replaces the earlier answer. Addresses already set
    // for the host are kept, so setAddresses() may come before or after this.
    d->scripts.insert({host, path}, [response](const Request &) { return response; });
    if (!d->addresses.contains(host))
        d->addresses.insert(host, {address()});
}

void FakeCompanySite::page(const QString &host, const QByteArray &html, const QString &path)
{
    on(host, Response{200, html, "text/html; charset=utf-8"}, path);
}

void FakeCompanySite::redirect(const QString &host, const QString &location, int status, const QString &path)
{
    Response response{status, QByteArray(), "text/html"};
    response.headers.append({"Location", location.toUtf8()});
    on(host, response, path);
}

void FakeCompanySite::hang(const QString &host)
{
    std::lock_guard guard(d->lock);
    std::weak_ptr<State> weak = d;
    State *state = d.get();
    // Holds a raw pointer because the handler is stored inside the state itself, and a shared
    // pointer would form a cycle that never frees it. The wait gives up the mutex, so other hosts
    // are still served meanwhile.
    d->scripts.insert({host, QStringLiteral("/")}, [state](const Request &) {
        std::unique_lock wait(state->lock);
        state->released.wait_for(wait, std::chrono::seconds(60), [state] { return state->releasing; });
        return Response{503, "", "text/plain"};
    });
    if (!d->addresses.contains(host))
        d->addresses.insert(host, {address()});
}

void FakeCompanySite::stream(const QString &host, const QByteArray &head, qint64 total, int chunk, int pauseMs,
                             const QByteArray &contentType)
{
    State *state = d.get();
    FakeHttpServer::Handler handler = [state, head, total, chunk, pauseMs, contentType](const Request &) {
        // Made anew for each request, so a second request starts again from the head.
        auto sent = std::make_shared<qint64>(0);
        Response response{200, QByteArray(), contentType};
        response.stream = [state, head, total, chunk, pauseMs, sent](QByteArray &out) {
            {
                std::lock_guard guard(state->lock);
                if (state->releasing)
                    return false;
            }
            if (total > 0 && *sent >= total)
                return false;
            // The head goes out whole and counts towards the total. With a 100 byte head, a total
            // of 150000 and chunks of 65536, the pieces are 100, 65536, 65536 and 18828 bytes.
            if (*sent == 0 && !head.isEmpty()) {
                out = head;
            } else {
                // Slept outside the lock. Without a head, the first chunk waits too.
                if (pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                qint64 size = chunk;
                if (total > 0)
                    size = std::min<qint64>(size, total - *sent);
                out = QByteArray(static_cast<qsizetype>(size), 'x');
            }
            *sent += out.size();
            return true;
        };
        return response;
    };
    std::lock_guard guard(d->lock);
    d->scripts.insert({host, QStringLiteral("/")}, handler);
    if (!d->addresses.contains(host))
        d->addresses.insert(host, {address()});
}

void FakeCompanySite::setAddresses(const QString &host, QList<QHostAddress> addresses)
{
    std::lock_guard guard(d->lock);
    // An empty list makes the name fail to resolve, and later scripts for the host leave it that
    // way.
    d->addresses.insert(host, std::move(addresses));
}

QList<FakeCompanySite::Request> FakeCompanySite::requests(const QString &host, const QString &path) const
{
    QList<Request> out;
    for (const Request &request : m_http.requests())
        if (hostOf(request) == host && (path.isEmpty() || request.path == path))
            out.append(request);
    return out;
}

QStringList FakeCompanySite::lookups() const { return d->lookups; }

QString FakeCompanySite::hostOf(const Request &request)
{
    QString host = request.header(QStringLiteral("host")).toLower();
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // "acme.test:8080" becomes "acme.test" and "[::1]:8080" becomes "[::1]". A bare "[::1]" ends
    // in a bracket, so its last colon is not taken for a port separator.
    if (colon > 0 && !host.endsWith(QLatin1Char(']')))
        host = host.left(colon);
    return host;
}

} // namespace QuorvantaTest
