/*
 * Runs a cpp-httplib server whose answers come from scripts a test registers. The constructor
 * binds a port and starts a listening thread; each connection then runs Impl::handle on its own
 * thread. There a request is converted to Qt types, recorded, matched against the scripts and
 * given to its handler, and the returned Response decides between a plain, streamed, delayed,
 * hanging or dropped answer. Test threads and connection threads share the scripts, the request
 * log and the hang state under one mutex, which is released before a handler runs. Stopping wakes
 * hanging requests first, then ends the listener and joins its thread.
 */
#include "testkit/FakeHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace QuorvantaTest {

namespace {

// Every connection gets a thread of its own that ends with the connection,
// instead of a fixed pool. No connection waits for a free worker however many
// the client keeps open, and nothing a handler allocated stays cached in a
// long-lived worker (each ending thread gives its allocator cache back), so
// the memory of a long simulated run shows the program's own use.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    // After an earlier shutdown() this finds no workers and does nothing. Destroying a std::thread
    // that is still joinable would end the program.
    ~ThreadPerConnection() override { shutdown(); }

    // Called on the listening thread only, as is shutdown().
    void enqueue(std::function<void()> fn) override
    {
        // Finished threads are collected at each new connection, so the list does not grow with
        // every connection ever made.
        joinFinished();
        // The flag lives on the heap because a Worker moves when the vector grows, while its
        // thread needs an address that stays valid.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers.push_back(Worker{std::thread([fn = std::move(fn), done] {
                                     fn();
                                     done->store(true);
                                 }),
                                 done});
    }

    void shutdown() override
    {
        // Waits for every connection to end, so a handler that is still blocked holds up the
        // shutdown.
        for (Worker &w : workers)
            w.thread.join();
        workers.clear();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void joinFinished()
    {
        // The join must come before the erasure, which destroys the thread or moves another one
        // over it.
        std::erase_if(workers, [](Worker &w) {
            if (!w.done->load())
                return false;
            w.thread.join();
            return true;
        });
    }

    std::vector<Worker> workers;
};

} // namespace

struct FakeHttpServer::Impl {
    struct Script {
        QString method;
        QString path;
        Handler handler;
    };

    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Guards scripts, fallback, requests, stopped, hangReleases and hanging.
    mutable std::mutex lock;
    std::vector<Script> scripts;
    Handler fallback;
    QList<Request> requests;
    bool stopped = false;
    std::condition_variable hangWake;
    // A running count instead of a flag, so a release frees the requests hanging at that moment
    // and no later ones: a request that saw 2 goes on at 3, while one arriving after that waits
    // for 4.
    quint64 hangReleases = 0;
    int hanging = 0;

    static bool matches(const Script &s, const QString &method, const QString &path)
    {
        if (s.method != QLatin1String("*") && s.method.compare(method, Qt::CaseInsensitive) != 0)
            return false;
        if (s.path.endsWith(QLatin1Char('*')))
            return path.startsWith(s.path.left(s.path.size() - 1));
        return s.path == path;
    }

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        Request r;
        r.method = QString::fromStdString(req.method);
        r.path = QString::fromStdString(req.path);
        // req.path comes without the query, so the raw text is cut from the target:
        // "/search?q=a%20b" gives "q=a%20b", still encoded.
        const auto q = req.target.find('?');
        if (q != std::string::npos)
            r.query = QString::fromStdString(req.target.substr(q + 1));
        for (const auto &[k, v] : req.params)
            r.params.insert(QString::fromStdString(k), QString::fromStdString(v));
        // The map holds one value per name, so of a repeated header the last one visited stays;
        // params keeps repeated names.
        for (const auto &[k, v] : req.headers)
            r.headers.insert(QString::fromStdString(k).toLower(), QString::fromStdString(v));
        r.body = QByteArray::fromStdString(req.body);

        Handler handler;
        {
            // The handler is copied under the lock and called after it is released, so it can
            // block or call back into the server without a deadlock.
            std::lock_guard guard(lock);
            // Recorded before the answer is made, so a test sees a request that is still hanging
            // or delayed.
            requests.push_back(r);
            for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
                if (matches(*it, r.method, r.path)) {
                    handler = it->handler;
                    break;
                }
            }
            if (!handler)
                handler = fallback;
        }
        Response answer = handler ? handler(r) : Response{404, "Not found", "text/plain"};
        if (answer.hang) {
            std::unique_lock guard(lock);
            // Read under the same lock the wait uses, so a release cannot slip in between
            // unnoticed. After stop() the condition already holds and the request does not wait at
            // all.
            const quint64 releases = hangReleases;
            ++hanging;
            hangWake.wait(guard, [&] { return stopped || hangReleases != releases; });
            --hanging;
            if (stopped) {
                // The connection closes without a byte of an answer.
                res.status = 500;
                res.set_content_provider(1, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
                return;
            }
        }
        // The delay of a hanging request starts at its release. The sleep holds no lock and blocks
        // this connection alone, but stop() has to wait it out.
        if (answer.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        res.status = answer.status;
        for (const auto &[name, value] : answer.headers)
            res.set_header(name.toStdString(), value.toStdString());
        // Takes precedence over a stream. At least one byte is promised even for an empty body,
        // since a length of 0 would make the answer complete.
        if (answer.dropConnection) {
            // The promised body never comes: the provider refuses, and the server closes the connection.
            const size_t promised = static_cast<size_t>(std::max<qsizetype>(answer.body.size(), 1));
            res.set_content_provider(promised, answer.contentType.toStdString(),
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        if (answer.stream && answer.streamLength >= 0) {
            // Pieces the stream gives are sent as they come; the provider is
            // called again for the rest.
            auto stream = answer.stream;
            // The provider runs after handle() has returned and the answer is gone, hence the
            // copied stream. The stream keeps its own position, so offset and length go unused;
            // returning false early leaves the body short of its promised length.
            res.set_content_provider(static_cast<size_t>(answer.streamLength), answer.contentType.toStdString(),
                                     [stream](size_t, size_t, httplib::DataSink &sink) {
                                         QByteArray chunk;
                                         if (!stream(chunk))
                                             return false;
                                         return sink.write(chunk.constData(), static_cast<size_t>(chunk.size()));
                                     });
            return;
        }
        if (answer.stream) {
            auto stream = answer.stream;
            res.set_chunked_content_provider(answer.contentType.toStdString(),
                                             [stream](size_t, httplib::DataSink &sink) {
                                                 QByteArray chunk;
                                                 // Without a promised length the end of the stream is
                                                 // a normal end: done() writes the closing chunk,
                                                 // where returning false would break the connection
                                                 // off.
                                                 if (!stream(chunk)) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return sink.write(chunk.constData(), static_cast<size_t>(chunk.size()));
                                             });
            return;
        }
        res.set_content(answer.body.toStdString(), answer.contentType.toStdString());
    }
};

FakeHttpServer::FakeHttpServer() : d(std::make_unique<Impl>())
{
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); };
    // One pattern takes every path, so the choice of an answer is left to Impl::matches.
    const std::string all = ".*";
    d->server.Get(all, handler);
    d->server.Post(all, handler);
    d->server.Put(all, handler);
    d->server.Patch(all, handler);
    d->server.Delete(all, handler);
    d->server.Options(all, handler);
    d->server.new_task_queue = [] { return new ThreadPerConnection; };
    d->server.set_keep_alive_max_count(100);
    // Headers and body leave in separate writes; without this the body waits
    // for the client's delayed acknowledgement (about 40 ms a reply).
    d->server.set_tcp_nodelay(true);
    // Binding happens before the thread starts, so the port is known once the constructor returns.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // httplib ignores a stop() that comes before its loop runs; without this wait an early stop()
    // could then join a thread that goes on listening.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() { stop(); }

void FakeHttpServer::stop()
{
    {
        std::lock_guard guard(d->lock);
        // Makes a second call harmless, as when the destructor follows an explicit stop().
        if (d->stopped)
            return;
        d->stopped = true;
    }
    // Must come before the join: the listening thread waits for its connection threads, and a
    // hanging one ends only once woken.
    d->hangWake.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

void FakeHttpServer::releaseHung()
{
    {
        std::lock_guard guard(d->lock);
        ++d->hangReleases;
    }
    d->hangWake.notify_all();
}

// A released request counts until its thread has woken up, so the number can stay above zero
// briefly after releaseHung().
int FakeHttpServer::hangingCount() const
{
    std::lock_guard guard(d->lock);
    return d->hanging;
}

quint16 FakeHttpServer::port() const { return static_cast<quint16>(d->port); }

QString FakeHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(d->port); }

void FakeHttpServer::on(const QString &method, const QString &path, Response response)
{
    onHandler(method, path, [response](const Request &) { return response; });
}

void FakeHttpServer::onSequence(const QString &method, const QString &path, QList<Response> responses)
{
    // handle() copies the handler for each request, so the list is shared by pointer for all
    // copies to draw on. It has its own mutex because handlers run outside the server's lock.
    auto state = std::make_shared<std::pair<std::mutex, QList<Response>>>();
    state->second = std::move(responses);
    onHandler(method, path, [state](const Request &) {
        std::lock_guard guard(state->first);
        // The last answer is not taken out: A, B, C gives A, B, C, C and so on.
        if (state->second.size() > 1)
            return state->second.takeFirst();
        if (state->second.isEmpty())
            return Response{404, "Not found", "text/plain"};
        return state->second.first();
    });
}

void FakeHttpServer::onHandler(const QString &method, const QString &path, Handler handler)
{
    std::lock_guard guard(d->lock);
    d->scripts.push_back({method, path, std::move(handler)});
}

void FakeHttpServer::setFallback(Handler handler)
{
    std::lock_guard guard(d->lock);
    d->fallback = std::move(handler);
}

QList<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    std::lock_guard guard(d->lock);
    return d->requests;
}

QList<FakeHttpServer::Request> FakeHttpServer::requests(const QString &path) const
{
    QList<Request> out;
    // Filters a copy, so the lock is not held during the loop. The path must be equal; a "*" has
    // no special meaning here.
    for (const auto &r : requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

void FakeHttpServer::clearRequests()
{
    std::lock_guard guard(d->lock);
    d->requests.clear();
}

} // namespace QuorvantaTest
