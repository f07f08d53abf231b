#pragma once

// The one HTTP layer: URL and form helpers, one shared session on the main
// thread, structured logging of every request, and the rewriting of transport
// failures that come from the machine having slept or the network having just
// changed into a lost connection, so they count as offline.

#include "Support/Async.h"
#include "Support/HTTPError.h"
#include "Support/JSONReader.h"
#include "Support/URLError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace HTTP {

using Pairs = QList<std::pair<QString, QString>>;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A request as the layer sends it. An empty method is sent (and logged) as GET.
struct Request {
    QString method;
    QUrl url;
    Headers headers;
    QByteArray body;
    // How long the request may wait for further data; the session's 30 seconds when absent.
    std::optional<int> timeoutSeconds;
    // How long the whole request may take; the session's 120 seconds when absent.
    std::optional<int> resourceTimeoutSeconds;
    // The largest body accepted, in bytes; the session's default when absent. A
    // longer answer fails with dataLengthExceedsMaximum and is not read on.
    std::optional<qint64> maxBytes;
    // When set, the body is handed to it piece by piece as it arrives, exactly
    // as sent (ask for the identity encoding), and is not kept: the answer's
    // body stays empty and the limit counts the bytes handed over. A false
    // answer stops the transfer with URLError::cannotWriteToFile.
    std::function<bool(const char *data, qint64 size)> sink;

    // The value of a header, names compared without regard to case.
    std::optional<QByteArray> header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);

    static Request get(const QUrl &url);
};

// The HTTP part of an answer.
struct Response {
    int status = 0;
    QUrl url;
    Headers headers;

    std::optional<QByteArray> header(const QByteArray &name) const;
};

// The body and the response of an answer, for any status.
struct Data {
    QByteArray body;
    Response response;
};

// Characters left as they are when percent-encoding: RFC 3986 unreserved.
extern const QByteArray unreserved;

// base + "?" + query(pairs); the base unchanged for an empty list. A base that
// does not parse gives an invalid URL, which the session refuses to send.
QUrl url(const QString &base, const Pairs &pairs);
// key=value pairs, percent-encoded, joined with "&" in the order given.
QString query(const Pairs &pairs);
// One path segment, percent-encoded.
QString escape(const QString &segment);
// A POST with the params form-encoded, sorted by key (code points), 60-second timeout.
Request formRequest(const QUrl &url, const QMap<QString, QString> &params);

// The path as logs show it: long pieces and pieces with "@" become references.
QString logPath(const std::optional<QUrl> &url);
// "METHOD host/path", never the query.
QString requestLabel(const Request &request);
// The text with every credential value the request itself carries (the
// Authorization header's credentials, key and token headers, secret fields of
// its form body and query) replaced by "<redacted>", whatever their shape:
// a server that echoes one in an error body must not put it into the log.
QString withoutCredentials(QString text, const Request &request);

// --- Clocks ---

// Nanoseconds on the continuous clock (CLOCK_BOOTTIME, counts while asleep)
// and on the suspending clock (CLOCK_MONOTONIC, stands still while asleep).
struct ClockReading {
    qint64 continuousNs = 0;
    qint64 suspendingNs = 0;
};
using Clocks = std::function<ClockReading()>;
// The machine's two clocks.
ClockReading readClocks();
qint64 continuousNow();

// --- Sending ---

// The one shared session. It owns a network access manager that lives on the
// main thread; requests are sent from the main thread.
//
// Redirects are followed only to http and https, never from https down to
// http, and never to another origin (scheme, host or port) for a request that
// carries an Authorization header or a body: its credentials stay with the
// server they were meant for.
class Session {
public:
    // Takes the given manager (not owned) or makes its own; reads the given
    // clocks (the machine's when empty) to time requests.
    explicit Session(QNetworkAccessManager *manager = nullptr, Clocks clocks = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    static constexpr int idleTimeoutSeconds = 30;
    static constexpr int resourceTimeoutSeconds = 120;
    // The body limit of a request that sets none.
    static constexpr qint64 defaultMaxBytes = 8LL * 1024 * 1024;

    // Sends the request and gives the answer for any status; throws URLError
    // when no whole HTTP answer arrives, CancellationError when cancelled.
    QCoro::Task<Data> send(Request request, Async::CancelToken token = {});

    // send(), timed on this session's clocks, with the failure rewrites and the
    // log entries of the layer (see the source). The best-effort flag lowers
    // every entry of the request to debug.
    QCoro::Task<Data> data(Request request, bool bestEffort = false, Async::Context context = {});

    ClockReading clocks() const;

    QNetworkAccessManager *manager() const { return m_manager; }

    static QString userAgent();

private:
    QNetworkAccessManager *m_manager;
    std::unique_ptr<QNetworkAccessManager> m_owned;
    Clocks m_clocks;
};

// The shared session, made on first use.
Session &session();

// session().data(...): sends through the shared session and logs the outcome.
QCoro::Task<Data> data(Request request, bool bestEffort = false, Async::Context context = {});

// data(), then: outside 200-299 throws HTTPError; otherwise the body read by `read`.
template <typename T>
QCoro::Task<T> decode(Request request, std::function<T(const JSONReader &)> read, Async::Context context = {})
{
    const Data answer = co_await data(std::move(request), false, context);
    if (answer.response.status < 200 || answer.response.status > 299)
        throw HTTPError::fromBytes(answer.response.status, answer.body);
    co_return read(JSONReader::parse(answer.body));
}

// decode() for a record with a static fromJSON(const JSONReader &).
template <typename T>
QCoro::Task<T> decode(Request request, Async::Context context = {})
{
    return decode<T>(std::move(request), std::function<T(const JSONReader &)>(&T::fromJSON), std::move(context));
}

// --- Offline tests and rewrites ---

// The error itself is a transport error that means no usable network.
bool isOffline(const std::exception &error);
bool isOffline(const std::exception_ptr &error);
// A timeout, in the error or up to three levels of underlying errors.
bool isTimeout(const std::exception &error);
// A timeout while the machine slept more than 5 seconds becomes networkConnectionLost.
std::exception_ptr sleptThrough(const std::exception_ptr &error, double elapsedSeconds, double awakeSeconds);
// A connect failure within 60 seconds of a network change becomes networkConnectionLost.
std::exception_ptr justAfterNetworkChange(const std::exception_ptr &error, std::optional<double> secondsSinceChange);

// --- Network changes ---


// Records a network change at an instant of the continuous clock.
void networkChanged(qint64 continuousNs);
std::optional<qint64> lastNetworkChange();
// The network watcher's last report: false while the machine has no network
// path. A host that cannot be found while there is no path is a machine offline.
void networkPathReported(bool online);
std::optional<bool> lastNetworkPath();
// Forgets the recorded change and path report (tests).
void resetNetworkChangeForTesting();

// The URL loading code for a transport failure of Qt's network layer, with
// the error text Qt gave and the network watcher's last report.
int urlCode(int qtNetworkError, const QString &errorText, std::optional<bool> pathOnline);

} // namespace HTTP
