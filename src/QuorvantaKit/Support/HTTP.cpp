#include "Support/HTTP.h"

#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Support/TextCut.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <time.h>
#include <zlib.h>

namespace {

// The transport errors of Qt's network layer, as the URL loading codes the
// rest of the system reads. One table, read in one place.
struct ErrorMapping {
    QNetworkReply::NetworkError qt;
    int code;
};

constexpr ErrorMapping kErrorTable[] = {
    {QNetworkReply::ConnectionRefusedError, URLError::cannotConnectToHost},
    {QNetworkReply::RemoteHostClosedError, URLError::networkConnectionLost},
    {QNetworkReply::HostNotFoundError, URLError::cannotFindHost},
    {QNetworkReply::TimeoutError, URLError::timedOut},
    {QNetworkReply::OperationCanceledError, URLError::cancelled},
    {QNetworkReply::SslHandshakeFailedError, URLError::secureConnectionFailed},
    {QNetworkReply::TemporaryNetworkFailureError, URLError::networkConnectionLost},
    {QNetworkReply::NetworkSessionFailedError, URLError::notConnectedToInternet},
    {QNetworkReply::BackgroundRequestNotAllowedError, URLError::dataNotAllowed},
    {QNetworkReply::TooManyRedirectsError, URLError::httpTooManyRedirects},
    {QNetworkReply::InsecureRedirectError, URLError::unsupportedURL},
    {QNetworkReply::UnknownNetworkError, URLError::unknown},
    {QNetworkReply::ProxyConnectionRefusedError, URLError::cannotConnectToHost},
    {QNetworkReply::ProxyConnectionClosedError, URLError::networkConnectionLost},
    {QNetworkReply::ProxyNotFoundError, URLError::cannotFindHost},
    {QNetworkReply::ProxyTimeoutError, URLError::timedOut},
    {QNetworkReply::ProxyAuthenticationRequiredError, URLError::userAuthenticationRequired},
    {QNetworkReply::UnknownProxyError, URLError::unknown},
    {QNetworkReply::ProtocolUnknownError, URLError::unsupportedURL},
    {QNetworkReply::ProtocolInvalidOperationError, URLError::unsupportedURL},
    {QNetworkReply::ProtocolFailure, URLError::badServerResponse},
};

int urlCodeFor(QNetworkReply::NetworkError error)
{
    for (const auto &row : kErrorTable)
        if (row.qt == error)
            return row.code;
    // Content and server errors without an HTTP status: the answer was not usable.
    return URLError::badServerResponse;
}

// Errors of the connection itself (network and proxy layers, protocol
// failures): the body is not a whole answer even when a status arrived.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Qt reports an HTTP 400 answer as ProtocolInvalidOperationError: that one
    // is an answer with a status, not a failure of the connection.
    if (error == QNetworkReply::ProtocolInvalidOperationError)
        return false;
    const int value = static_cast<int>(error);
    return (value >= 1 && value < 200) || (value >= 301 && value < 400);
}

const char *const kTimedOutProperty = "quorvantaTimedOut";

// Qt reports a connect() that fails with ENETUNREACH or EHOSTUNREACH as an
// unknown network error; only its text tells that the machine has no route.
bool saysUnreachable(const QString &text)
{
    static const char *const sources[] = {"Network unreachable", "Host unreachable"};
    for (const char *source : sources) {
        if (text.contains(QLatin1String(source), Qt::CaseInsensitive) ||
            text.contains(QCoreApplication::translate("QNativeSocketEngine", source), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Errors Qt gives together with an HTTP status that the server sent: the
// status is then the answer. Failures of the connection, of the protocol and
// of a redirect are not answers whatever status came before them.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return true;
    default: break;
    }
    const int value = static_cast<int>(error);
    return (value >= 201 && value <= 299) || (value >= 401 && value <= 499);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == QLatin1String("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// Bodies are decompressed here rather than by Qt: Qt hands on whatever a
// damaged stream inflated to as a good answer. A stream that does not end
// properly, or that inflates past the limit, is no answer.
enum class Inflated { ok, damaged, tooLong };

Inflated inflateBody(QByteArray &body, const QByteArray &encoding, qint64 limit)
{
    z_stream stream {};
    // 16 + MAX_WBITS: gzip wrapper; 32 + MAX_WBITS: zlib or gzip, detected.
    const int windowBits = encoding == "deflate" ? (32 + MAX_WBITS) : (16 + MAX_WBITS);
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return Inflated::damaged;
    QByteArray out;
    char chunk[16384];
    stream.next_in = reinterpret_cast<Bytef *>(body.data());
    stream.avail_in = static_cast<uInt>(body.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
        if (out.size() > limit) {
            inflateEnd(&stream);
            return Inflated::tooLong;
        }
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // input ended before the stream did
    }
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!complete)
        return Inflated::damaged;
    body = std::move(out);
    return Inflated::ok;
}

// How much of a sink's body may wait in memory at a time.
constexpr qint64 sinkReadBufferBytes = 1024 * 1024;

// What one transfer learned while it ran.
struct Transfer {
    QUrl current;
    QByteArray body;
    qint64 limit = 0;
    // The request's sink, and the bytes handed to it so far.
    std::function<bool(const char *, qint64)> sink;
    qint64 delivered = 0;
    // Set when the layer itself stopped the transfer.
    std::optional<int> refusal;
    QString refusalDetail;
};

// Hands what has arrived to the transfer's sink, at most up to one byte past
// the limit; false when the limit is passed. A refusing sink marks the
// transfer as refused. Reads in pieces until the reply has nothing more: the
// read that finds it empty is what tells the network thread that the read
// buffer has room again.
bool deliver(QNetworkReply *reply, Transfer &transfer)
{
    constexpr qint64 pieceBytes = 64 * 1024;
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 room = transfer.limit + 1 - transfer.delivered;
        const qint64 n = reply->read(piece.data(), std::min(pieceBytes, room));
        if (n <= 0)
            return true;
        transfer.delivered += n;
        if (transfer.delivered > transfer.limit)
            return false;
        if (!transfer.sink(piece.constData(), n)) {
            transfer.refusal = URLError::cannotWriteToFile;
            transfer.refusalDetail = QStringLiteral("the body's sink refused it");
            return true;
        }
    }
}

// Reads the body as it arrives and stops the transfer as soon as it is
// announced or found longer than the limit: nothing past it is kept.
void guardSize(QNetworkReply *reply, const std::shared_ptr<Transfer> &transfer)
{
    const auto stop = [reply, transfer] {
        transfer->refusal = URLError::dataLengthExceedsMaximum;
        transfer->refusalDetail = QStringLiteral("answer longer than %1 bytes").arg(transfer->limit);
        transfer->body.clear();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, stop] {
        // A body handed on piece by piece is fetched no faster than it is
        // taken; otherwise the network thread queues all of it in memory.
        // Set once the request runs: a size set before reaches no one.
        if (transfer->sink)
            reply->setReadBufferSize(sinkReadBufferBytes);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > transfer->limit && !transfer->refusal)
            stop();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, stop] {
        if (transfer->refusal)
            return;
        if (transfer->sink) {
            if (!deliver(reply, *transfer))
                stop();
            else if (transfer->refusal)
                reply->abort();
            return;
        }
        // Only what has arrived: read(n) makes room for n bytes first, and n
        // is the whole limit (megabytes) on every chunk.
        const qint64 room = transfer->limit + 1 - transfer->body.size();
        transfer->body += reply->read(std::min(reply->bytesAvailable(), room));
        if (transfer->body.size() > transfer->limit)
            stop();
    });
}

// Follows a redirect only where the session's policy allows it.
void guardRedirects(QNetworkReply *reply, const std::shared_ptr<Transfer> &transfer, bool carriesCredentials)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, transfer, carriesCredentials](const QUrl &target) {
        const QUrl from = transfer->current;
        const QString scheme = target.scheme().toLower();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        const bool downgrade = from.scheme() == QLatin1String("https") && scheme == QLatin1String("http");
        if (!web || downgrade) {
            transfer->refusal = URLError::unsupportedURL;
            transfer->refusalDetail = QStringLiteral("redirect refused");
            reply->abort();
            return;
        }
        if (carriesCredentials && !sameOrigin(from, target)) {
            transfer->refusal = URLError::unsupportedURL;
            transfer->refusalDetail = QStringLiteral("redirect to another origin refused");
            Log::shared().write(Log::Level::warning, Log::Category::http, QStringLiteral("redirect.refused"),
                                std::nullopt,
                                {{QStringLiteral("from"), from.host()}, {QStringLiteral("to"), target.host()}});
            reply->abort();
            return;
        }
        transfer->current = target;
        emit reply->redirectAllowed();
    });
}

qint64 readClock(clockid_t id)
{
    timespec ts {};
    ::clock_gettime(id, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::mutex networkLock;
std::optional<qint64> lastChange;
std::optional<bool> lastPath;

bool isURLErrorWithCode(const Error *error, std::initializer_list<int> codes)
{
    const auto *url = dynamic_cast<const URLError *>(error);
    return url && std::find(codes.begin(), codes.end(), url->urlCode()) != codes.end();
}

const Error *asError(const std::exception_ptr &error)
{
    // The pointer stays valid while the exception_ptr lives.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const Error &e) {
        return &e;
    } catch (...) {
    }
    return nullptr;
}

std::exception_ptr connectionLost(const Error &cause)
{
    return std::make_exception_ptr(URLError(URLError::networkConnectionLost, QString(), cause.clone()));
}

void appendHeader(HTTP::Headers &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

std::optional<QByteArray> findHeader(const HTTP::Headers &headers, const QByteArray &name)
{
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return std::nullopt;
}

// Aborts a reply that waits for data longer than the idle timeout, or runs
// longer than the resource limit, and marks it as timed out.
void armTimeouts(QNetworkReply *reply, int idleSeconds, int resourceSeconds)
{
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(idleSeconds * 1000);
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    limit->setInterval(resourceSeconds * 1000);
    const auto expire = [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    };
    QObject::connect(idle, &QTimer::timeout, reply, expire);
    QObject::connect(limit, &QTimer::timeout, reply, expire);
    const auto progress = [idle] { idle->start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, progress);
    QObject::connect(reply, &QNetworkReply::readyRead, idle, progress);
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, progress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, progress);
    idle->start();
    limit->start();
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

QString percentEncoded(const QString &text)
{
    // The default set left as it is is exactly RFC 3986 unreserved; hex digits are upper case.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

} // namespace

namespace HTTP {

const QByteArray unreserved = QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");

std::optional<QByteArray> Request::header(const QByteArray &name) const { return findHeader(headers, name); }

void Request::setHeader(const QByteArray &name, const QByteArray &value) { appendHeader(headers, name, value); }

Request Request::get(const QUrl &url)
{
    Request request;
    request.method = QStringLiteral("GET");
    request.url = url;
    return request;
}

std::optional<QByteArray> Response::header(const QByteArray &name) const { return findHeader(headers, name); }

QUrl url(const QString &base, const Pairs &pairs)
{
    if (pairs.isEmpty())
        return QUrl(base, QUrl::StrictMode);
    return QUrl(base + QLatin1Char('?') + query(pairs), QUrl::StrictMode);
}

QString query(const Pairs &pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const auto &[key, value] : pairs)
        parts.append(percentEncoded(key) + QLatin1Char('=') + percentEncoded(value));
    return parts.join(QLatin1Char('&'));
}

QString escape(const QString &segment) { return percentEncoded(segment); }

Request formRequest(const QUrl &target, const QMap<QString, QString> &params)
{
    // QMap orders by UTF-16 units; the form is ordered by code points.
    Pairs pairs;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        pairs.append({it.key(), it.value()});
    std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first.toUcs4() < b.first.toUcs4(); });

    Request request;
    request.method = QStringLiteral("POST");
    request.url = target;
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = query(pairs).toUtf8();
    request.timeoutSeconds = 60;
    return request;
}

QString logPath(const std::optional<QUrl> &target)
{
    if (!target)
        return QString();
    QString out;
    const QStringList pieces = target->path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        out += QLatin1Char('/');
        if (TextCut::characterCount(piece) > 24 || piece.contains(QLatin1Char('@')))
            out += QLatin1Char('{') + Log::ref(piece) + QLatin1Char('}');
        else
            out += piece;
    }
    return out;
}

QString requestLabel(const Request &request)
{
    const QString method = request.method.isEmpty() ? QStringLiteral("GET") : request.method;
    const QString host = request.url.host().isEmpty() ? QStringLiteral("?") : request.url.host();
    return method + QLatin1Char(' ') + host +
           logPath(request.url.isEmpty() ? std::nullopt : std::optional<QUrl>(request.url));
}

// --- Session ---

Session::Session(QNetworkAccessManager *manager, Clocks clocks) : m_manager(manager), m_clocks(std::move(clocks))
{
    if (!m_manager) {
        m_owned = std::make_unique<QNetworkAccessManager>();
        m_manager = m_owned.get();
    }
    // Nothing is kept on disk: no cache is installed, cookies stay in memory.
    m_manager->setCache(nullptr);
    m_manager->setAutoDeleteReplies(false);
    // Every redirect is checked by the session before it is followed.
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    if (auto *app = QCoreApplication::instance(); app && m_manager->thread() != app->thread() && !m_manager->parent())
        m_manager->moveToThread(app->thread());
}

Session::~Session() = default;

ClockReading Session::clocks() const { return m_clocks ? m_clocks() : readClocks(); }

QString Session::userAgent() { return QStringLiteral("Quorvanta/") + AppInfo::version() + QStringLiteral(" (Linux)"); }

QCoro::Task<Data> Session::send(Request request, Async::CancelToken token)
{
    token.throwIfCancelled();
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || request.url.host().isEmpty())
        throw URLError(URLError::badURL);
    // Only http and https are ever sent.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw URLError(URLError::unsupportedURL);

    QNetworkRequest outgoing(request.url);
    for (const auto &[name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    if (!request.header("User-Agent"))
        outgoing.setRawHeader("User-Agent", userAgent().toUtf8());
    // Naming the encodings ourselves keeps Qt from decompressing (see inflateBody).
    if (!request.header("Accept-Encoding"))
        outgoing.setRawHeader("Accept-Encoding", "gzip, deflate");
    outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    auto transfer = std::make_shared<Transfer>();
    transfer->current = request.url;
    transfer->limit = std::max<qint64>(0, request.maxBytes.value_or(defaultMaxBytes));
    transfer->sink = request.sink;
    const bool carriesCredentials = request.header("Authorization").has_value() || !request.body.isEmpty();

    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method.toUtf8();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_manager->sendCustomRequest(outgoing, method, request.body));
    armTimeouts(reply.get(), request.timeoutSeconds.value_or(idleTimeoutSeconds),
                request.resourceTimeoutSeconds.value_or(resourceTimeoutSeconds));
    guardSize(reply.get(), transfer);
    guardRedirects(reply.get(), transfer, carriesCredentials);

    co_await Async::finished(reply.get(), token);

    if (transfer->refusal)
        throw URLError(*transfer->refusal, transfer->refusalDetail);
    if (reply->property(kTimedOutProperty).toBool())
        throw URLError(URLError::timedOut);
    if (transfer->sink) {
        if (!deliver(reply.get(), *transfer))
            throw URLError(URLError::dataLengthExceedsMaximum);
        if (transfer->refusal)
            throw URLError(*transfer->refusal, transfer->refusalDetail);
    }
    transfer->body += reply->read(std::min(reply->bytesAvailable(), transfer->limit + 1 - transfer->body.size()));
    if (transfer->body.size() > transfer->limit)
        throw URLError(URLError::dataLengthExceedsMaximum);

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (error == QNetworkReply::NoError)
            throw URLError(URLError::badServerResponse);
        throw URLError(urlCode(error, reply->errorString(), lastNetworkPath()), reply->errorString());
    }
    const int code = status.toInt();
    if (error != QNetworkReply::NoError) {
        // A success whose body could not be had whole (a stream that does not
        // decompress, a connection cut short) is no answer at all.
        if (code >= 200 && code <= 299)
            throw URLError(isTransportFailure(error) ? urlCode(error, reply->errorString(), lastNetworkPath())
                                                     : static_cast<int>(URLError::badServerResponse),
                           reply->errorString());
        // A redirect status without a place to go is an answer like any other.
        const bool redirectWithoutTarget = error == QNetworkReply::ProtocolUnknownError && code >= 300 && code <= 399 &&
                                           reply->rawHeader("Location").isEmpty();
        // Every status the server sent is an answer; failures of the transfer itself are not.
        if (!isStatusError(error) && !redirectWithoutTarget && isTransportFailure(error))
            throw URLError(urlCode(error, reply->errorString(), lastNetworkPath()), reply->errorString());
    }

    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity" && !transfer->body.isEmpty() && !request.header("Accept-Encoding")) {
        if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate")
            throw URLError(URLError::badServerResponse, QStringLiteral("unknown content encoding"));
        switch (inflateBody(transfer->body, encoding, transfer->limit)) {
        case Inflated::ok: break;
        case Inflated::damaged: throw URLError(URLError::badServerResponse, QStringLiteral("body does not decompress"));
        case Inflated::tooLong: throw URLError(URLError::dataLengthExceedsMaximum);
        }
    }

    Data answer;
    answer.body = std::move(transfer->body);
    answer.response.status = code;
    answer.response.url = reply->url();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.response.headers.append({pair.first, pair.second});
    co_return answer;
}

namespace {

// Form and query fields whose values are credentials.
bool isSecretField(const QString &name)
{
    static const QSet<QString> names{QStringLiteral("client_secret"), QStringLiteral("refresh_token"),
                                     QStringLiteral("access_token"),  QStringLiteral("id_token"),
                                     QStringLiteral("token"),         QStringLiteral("code"),
                                     QStringLiteral("code_verifier"), QStringLiteral("password"),
                                     QStringLiteral("assertion"),     QStringLiteral("client_assertion"),
                                     QStringLiteral("key"),           QStringLiteral("api_key")};
    return names.contains(name.toLower());
}

// Header names whose values are credentials as a whole.
bool isSecretHeader(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    return lower == "cookie" || lower.contains("key") || lower.contains("token") || lower.contains("secret");
}

void addFieldValues(const QString &encoded, QStringList &values)
{
    for (const QString &pair : encoded.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(pair.left(equals).toUtf8());
        if (!isSecretField(name))
            continue;
        const QString raw = pair.mid(equals + 1);
        values << raw << QUrl::fromPercentEncoding(QString(raw).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
    }
}

QStringList credentialValues(const Request &request)
{
    QStringList values;
    for (const auto &[name, value] : request.headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0) {
            const QByteArray trimmed = value.trimmed();
            const qsizetype space = trimmed.indexOf(' ');
            const QByteArray credentials = space > 0 ? trimmed.mid(space + 1).trimmed() : trimmed;
            values << QString::fromUtf8(credentials);
            if (trimmed.left(space).compare("Basic", Qt::CaseInsensitive) == 0) {
                const QByteArray decoded = QByteArray::fromBase64(credentials);
                values << QString::fromUtf8(decoded) << QString::fromUtf8(decoded.mid(decoded.indexOf(':') + 1));
            }
        } else if (isSecretHeader(name)) {
            values << QString::fromUtf8(value.trimmed());
        }
    }
    const auto contentType = request.header("Content-Type");
    if (!request.body.isEmpty() && (!contentType || contentType->toLower().startsWith("application/x-www-form-urlencoded")))
        addFieldValues(QString::fromUtf8(request.body), values);
    addFieldValues(request.url.query(QUrl::FullyEncoded), values);
    return values;
}

} // namespace

QString withoutCredentials(QString text, const Request &request)
{
    QStringList values = credentialValues(request);
    // Longer values first, so that a value holding a shorter one goes whole.
    std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &value : values) {
        if (value.size() < 4) // too short to be a credential; replacing it would garble the text
            continue;
        text.replace(value, QStringLiteral("<redacted>"));
    }
    return text;
}

Session &session()
{
    static Session *shared = new Session();
    return *shared;
}

QCoro::Task<Data> data(Request request, bool bestEffort, Async::Context context)
{
    return session().data(std::move(request), bestEffort, std::move(context));
}

QCoro::Task<Data> Session::data(Request request, bool bestEffort, Async::Context context)
{
    const ClockReading start = clocks();
    const QString label = requestLabel(request);

    std::optional<Data> answer;
    std::exception_ptr failure;
    try {
        answer.emplace(co_await send(request, context.token));
    } catch (...) {
        failure = std::current_exception();
    }
    const ClockReading end = clocks();
    const qint64 continuousMs = (end.continuousNs - start.continuousNs) / 1000000;

    if (answer) {
        Log::Fields fields{{QStringLiteral("req"), label},
                           {QStringLiteral("status"), answer->response.status},
                           {QStringLiteral("ms"), continuousMs},
                           {QStringLiteral("bytes"), answer->body.size()}};
        if (const auto id = request.header("X-Request-ID"))
            fields.insert(QStringLiteral("request_id"), QString::fromUtf8(*id));
        const int status = answer->response.status;
        if (status >= 200 && status <= 299)
            context.log(Log::Level::debug, Log::Category::http, QStringLiteral("response"), std::nullopt, fields);
        else if (bestEffort)
            context.log(Log::Level::debug, Log::Category::http, QStringLiteral("response.error"), std::nullopt, fields);
        else
            context.log(Log::Level::warning, Log::Category::http, QStringLiteral("response.error"),
                        withoutCredentials(QString::fromUtf8(answer->body.left(300)), request), fields);
        co_return std::move(*answer);
    }

    const double elapsed = static_cast<double>(continuousMs) / 1000.0;
    const double awake = static_cast<double>((end.suspendingNs - start.suspendingNs) / 1000000) / 1000.0;
    std::optional<double> sinceChange;
    if (const auto changed = lastNetworkChange())
        sinceChange = static_cast<double>((end.continuousNs - *changed) / 1000000) / 1000.0;

    const std::exception_ptr rewritten = justAfterNetworkChange(sleptThrough(failure, elapsed, awake), sinceChange);
    const QString message = Log::message(rewritten);

    if (bestEffort) {
        Log::Fields fields{{QStringLiteral("req"), label}};
        if (const auto *url = dynamic_cast<const URLError *>(asError(rewritten)))
            fields.insert(QStringLiteral("url.code"), url->urlCode());
        context.log(Log::Level::debug, Log::Category::http, QStringLiteral("request.failed"), message, fields);
    } else if (!Log::isCancellation(rewritten)) {
        Log::Fields fields{{QStringLiteral("req"), label}, {QStringLiteral("ms"), static_cast<qint64>(elapsed * 1000.0)}};
        if (elapsed - awake > 5)
            fields.insert(QStringLiteral("slept_s"), static_cast<qint64>(std::trunc(elapsed - awake)));
        if (sinceChange && *sinceChange <= 60)
            fields.insert(QStringLiteral("net_changed_s"), static_cast<qint64>(std::trunc(*sinceChange)));
        fields = Log::withError(fields, rewritten);
        Log::Level level = Log::Level::error;
        if (Log::isNoNetwork(rewritten)) {
            fields.insert(QStringLiteral("offline"), true);
            level = Log::Level::warning;
        }
        context.log(level, Log::Category::http, QStringLiteral("request.failed"), message, fields);
    }
    std::rethrow_exception(rewritten);
}

// --- Offline tests and rewrites ---

bool isOffline(const std::exception &error)
{
    const auto *own = dynamic_cast<const Error *>(&error);
    if (isURLErrorWithCode(own, {URLError::notConnectedToInternet, URLError::networkConnectionLost,
                                 URLError::cannotFindHost, URLError::cannotConnectToHost, URLError::dnsLookupFailed,
                                 URLError::dataNotAllowed}))
        return true;
    // A server that took the request and never answered is the server's
    // silence, not the machine's lack of a network: a timeout counts as
    // offline only while the network watcher reports no path. (A timeout
    // that a sleep or a network change caused was already rewritten into a
    // lost connection.)
    return isURLErrorWithCode(own, {URLError::timedOut}) && lastNetworkPath() == false;
}

bool isOffline(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isOffline(e);
    } catch (...) {
    }
    return false;
}

bool isTimeout(const std::exception &error)
{
    const auto *current = dynamic_cast<const Error *>(&error);
    for (int seen = 0; current && seen < 4; ++seen) {
        if (isURLErrorWithCode(current, {URLError::timedOut}))
            return true;
        current = current->underlying();
    }
    return false;
}

std::exception_ptr sleptThrough(const std::exception_ptr &error, double elapsedSeconds, double awakeSeconds)
{
    const Error *own = asError(error);
    if (own && elapsedSeconds - awakeSeconds > 5 && isTimeout(*own))
        return connectionLost(*own);
    return error;
}

std::exception_ptr justAfterNetworkChange(const std::exception_ptr &error, std::optional<double> secondsSinceChange)
{
    const Error *own = asError(error);
    if (own && secondsSinceChange && *secondsSinceChange <= 60 &&
        isURLErrorWithCode(own, {URLError::cannotConnectToHost, URLError::secureConnectionFailed, URLError::timedOut,
                                 URLError::cannotFindHost, URLError::dnsLookupFailed}))
        return connectionLost(*own);
    return error;
}

// --- Clocks and network changes ---

ClockReading readClocks() { return ClockReading{readClock(CLOCK_BOOTTIME), readClock(CLOCK_MONOTONIC)}; }

qint64 continuousNow() { return readClock(CLOCK_BOOTTIME); }

int urlCode(int qtNetworkError, const QString &errorText, std::optional<bool> pathOnline)
{
    const auto error = static_cast<QNetworkReply::NetworkError>(qtNetworkError);
    if (error == QNetworkReply::UnknownNetworkError && saysUnreachable(errorText))
        return URLError::notConnectedToInternet;
    const int code = urlCodeFor(error);
    if (code == URLError::cannotFindHost && error == QNetworkReply::HostNotFoundError && pathOnline == false)
        return URLError::notConnectedToInternet;
    return code;
}

void networkPathReported(bool online)
{
    std::lock_guard guard(networkLock);
    lastPath = online;
}

std::optional<bool> lastNetworkPath()
{
    std::lock_guard guard(networkLock);
    return lastPath;
}

void networkChanged(qint64 continuousNs)
{
    {
        std::lock_guard guard(networkLock);
        lastChange = continuousNs;
    }
    Log::shared().write(Log::Level::debug, Log::Category::http, QStringLiteral("network.changed"));
}

std::optional<qint64> lastNetworkChange()
{
    std::lock_guard guard(networkLock);
    return lastChange;
}

void resetNetworkChangeForTesting()
{
    std::lock_guard guard(networkLock);
    lastChange.reset();
    lastPath.reset();
}

} // namespace HTTP
