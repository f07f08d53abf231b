// The HTTP layer's handling of an answer, over a real loopback connection:
// the input is what two local servers answer, one answer per request, so
// redirects, content encodings, lengths and cut connections reach the layer
// as a server would send them.
//
// Input: a first line of flags, then the answers separated by lines "=====".
// Flags: "A" the request carries an Authorization header, "P" it is a POST
// with a body, a digit 0-3 picks the body limit (64 B, 1 KiB, 64 KiB, the
// default). In the answers "{A}" stands for the first server's host and port,
// "{B}" for the second's (another origin) and "{L}" for the first server's
// port under the name "localhost" (another origin too).
//
// Properties: a body handed on is never longer than the limit, also after
// inflating; a request that carries credentials never reaches another origin
// with them, and its answer never comes from another origin.
#include "FuzzServer.h"
#include "FuzzSupport.h"

#include "Support/Error.h"
#include "Support/HTTP.h"

#include <QRandomGenerator>

namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(80) == b.port(80);
}

// The value of a request's Host header.
QByteArray hostOf(const QByteArray &request)
{
    for (const QByteArray &line : request.left(request.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith("host:"))
            return line.mid(5).trimmed();
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    // Two origins, on new ports for every input: nothing of the last input's
    // connections reaches this one. One queue of answers, taken in the order
    // the requests come.
    static Fuzz::Server *servers = nullptr;
    delete[] servers;
    servers = new Fuzz::Server[2];
    static QList<QByteArray> *answers = new QList<QByteArray>;
    static HTTP::Session *session = new HTTP::Session;
    // Credentials no input can hold: a request that carries them is told apart by them.
    static const QByteArray secret =
        "s3cret-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);

    const QByteArray input = Fuzz::bytes(data, size);
    const qsizetype flagsEnd = input.indexOf('\n');
    const QByteArray flags = flagsEnd < 0 ? input : input.left(flagsEnd);
    QByteArray rest = flagsEnd < 0 ? QByteArray() : input.mid(flagsEnd + 1);
    const QByteArray a = servers[0].authority();
    const QByteArray b = servers[1].authority();
    const QByteArray l = "localhost:" + QByteArray::number(servers[0].port());
    rest.replace("{A}", a).replace("{B}", b).replace("{L}", l);
    answers->clear();
    for (qsizetype from = 0;;) {
        const qsizetype at = rest.indexOf("\n=====\n", from);
        if (at < 0) {
            answers->append(rest.mid(from));
            break;
        }
        answers->append(rest.mid(from, at - from));
        from = at + 7;
    }
    if (answers->size() > 8)
        return 0;
    for (int i = 0; i < 2; ++i) {
        servers[i].setHandler([](const QByteArray &) {
            return answers->isEmpty() ? Fuzz::Server::answer(404, QByteArray()) : answers->takeFirst();
        });
    }

    const bool authorized = flags.contains('A');
    const bool posts = flags.contains('P');
    static const qint64 limits[] = {64, 1024, 65536, HTTP::Session::defaultMaxBytes};
    qint64 limit = HTTP::Session::defaultMaxBytes;
    for (const char c : flags)
        if (c >= '0' && c <= '3')
            limit = limits[c - '0'];

    HTTP::Request request = HTTP::Request::get(QUrl(QStringLiteral("http://") + QString::fromLatin1(a) + QStringLiteral("/start")));
    if (authorized)
        request.setHeader("Authorization", "Bearer " + secret);
    if (posts) {
        request.method = QStringLiteral("POST");
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        request.body = "token=" + secret;
    }
    // The servers close every connection after one answer: the client is told
    // so, and never sends the next request on a connection already closed.
    request.setHeader("Connection", "close");
    request.maxBytes = limit;
    request.timeoutSeconds = 3;
    request.resourceTimeoutSeconds = 6;
    const bool credentials = authorized || posts;
    const QUrl start = request.url;

    const auto outcome = Fuzz::await(session->send(request), 9000);
    FUZZ_CHECK(outcome.has_value());
    if (outcome->value) {
        const HTTP::Data &answer = *outcome->value;
        FUZZ_CHECK(answer.body.size() <= limit);
        if (credentials)
            FUZZ_CHECK(sameOrigin(answer.response.url, start));
    } else {
        try {
            std::rethrow_exception(outcome->error);
        } catch (const Error &) {
        } catch (...) {
            FUZZ_CHECK(!"the layer throws only its own errors");
        }
    }
    // Every request that reached another origin (the second server, or the
    // first one under another name) went without the credentials.
    for (int i = 0; i < 2; ++i) {
        for (const QByteArray &received : servers[i].received()) {
            const bool foreign = i != 0 || hostOf(received) != a;
            if (foreign)
                FUZZ_CHECK(!received.contains(secret));
        }
    }
    return 0;
}
