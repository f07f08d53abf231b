#include "Support/HTTP.h"

#include "Support/AppInfo.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

#include <atomic>

using QuorvantaTest::await;
using QuorvantaTest::CapturedLog;
using QuorvantaTest::FakeHttpServer;

namespace {

std::exception_ptr caught(QCoro::Task<HTTP::Data> task)
{
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

const URLError *asURLError(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const URLError &e) {
        return &e;
    } catch (...) {
    }
    return nullptr;
}

std::exception_ptr urlError(int code, std::shared_ptr<const Error> cause = {})
{
    return std::make_exception_ptr(URLError(code, QString(), std::move(cause)));
}

// A URL error with `depth` levels of other errors above a timeout.
std::exception_ptr timeoutBelow(int depth)
{
    std::shared_ptr<const Error> cause = std::make_shared<URLError>(URLError::timedOut);
    for (int i = 1; i < depth; ++i)
        cause = std::make_shared<URLError>(URLError::unknown, QString(), cause);
    return std::make_exception_ptr(URLError(URLError::unknown, QString(), cause));
}

// A port on 127.0.0.1 on which nothing listens.
QByteArray gzipped(const QByteArray &text)
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(text.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class HTTPSending : public ::testing::Test {
protected:
    void SetUp() override { HTTP::resetNetworkChangeForTesting(); }
    void TearDown() override
    {
        // Closing the idle keep-alive connections lets the fake server stop at once.
        HTTP::session().manager()->clearConnectionCache();
        HTTP::resetNetworkChangeForTesting();
    }

    std::optional<Log::Entry> only(const QString &event)
    {
        const auto entries = log.flushed();
        std::optional<Log::Entry> found;
        int count = 0;
        for (const auto &entry : entries)
            if (entry.event == event && entry.cat == Log::Category::http) {
                found = entry;
                ++count;
            }
        EXPECT_LE(count, 1) << event.toStdString();
        return found;
    }

    FakeHttpServer server;
    CapturedLog log;
};

} // namespace

TEST(HTTPBuilding, QueryEncodingKeepsOrderAndDuplicates)
{
    EXPECT_EQ(HTTP::query({{"q", "a b+c"}, {"k", QStringLiteral("\u00fc")}}), QStringLiteral("q=a%20b%2Bc&k=%C3%BC"));
    EXPECT_EQ(HTTP::query({{"b", "1"}, {"a", "2"}, {"b", "3"}}), QStringLiteral("b=1&a=2&b=3"));
    EXPECT_EQ(HTTP::query({}), QString());
    EXPECT_EQ(HTTP::escape(QStringLiteral("a/b@c d~x-y._&=")), QStringLiteral("a%2Fb%40c%20d~x-y._%26%3D"));
}

TEST(HTTPBuilding, UrlAppendsQueryOnlyWhenThereArePairs)
{
    EXPECT_EQ(HTTP::url("https://example.com/a", {}).toString(), QStringLiteral("https://example.com/a"));
    const QUrl withQuery = HTTP::url("https://example.com/a", {{"q", "a b+c"}, {"x", "/&="}});
    EXPECT_EQ(withQuery.toString(QUrl::FullyEncoded), QStringLiteral("https://example.com/a?q=a%20b%2Bc&x=%2F%26%3D"));
    // A base that does not parse gives an invalid URL rather than a crash.
    EXPECT_FALSE(HTTP::url("http://exa mple.com", {{"a", "b"}}).isValid());
}

TEST(HTTPBuilding, FormRequestSortsByCodePoint)
{
    const QUrl target("https://oauth.example/token");
    const auto request = HTTP::formRequest(target, {{"b", "2"}, {"a", "1"}});
    EXPECT_EQ(request.body, QByteArray("a=1&b=2"));
    EXPECT_EQ(request.method, QStringLiteral("POST"));
    EXPECT_EQ(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(request.timeoutSeconds, 60);

    // U+FF21 sorts before U+1F600 by code point, after it by UTF-16 unit.
    const QString fullwidth = QStringLiteral("\uFF21");
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const auto ordered = HTTP::formRequest(target, {{emoji, "e"}, {fullwidth, "f"}});
    EXPECT_EQ(ordered.body, QByteArray("%EF%BC%A1=f&%F0%9F%98%80=e"));
}

TEST(HTTPBuilding, LogPathHidesLongAndAddressPieces)
{
    const QString piece24(24, QLatin1Char('a'));
    const QString piece25(25, QLatin1Char('b'));
    struct Case {
        std::optional<QUrl> url;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, QString()},
        {QUrl("https://h/"), QString()},
        {QUrl("https://h//a//b/"), QStringLiteral("/a/b")},
        {QUrl("https://h/x/" + piece24), QStringLiteral("/x/") + piece24},
        {QUrl("https://h/x/" + piece25), QStringLiteral("/x/{") + Log::ref(piece25) + QLatin1Char('}')},
        {QUrl("https://h/calendars/a@b.c/events"), QStringLiteral("/calendars/{") + Log::ref("a@b.c") + "}/events"},
        {QUrl("https://h/calendars/a%40b.c/events?q=secret"), QStringLiteral("/calendars/{") + Log::ref("a@b.c") + "}/events"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HTTP::logPath(c.url), c.expected) << (c.url ? c.url->toString().toStdString() : "none");
}

TEST(HTTPBuilding, RequestLabel)
{
    HTTP::Request request;
    request.url = QUrl("https://www.googleapis.com/calendar/v3/users/me?key=1");
    EXPECT_EQ(HTTP::requestLabel(request), QStringLiteral("GET www.googleapis.com/calendar/v3/users/me"));
    request.method = "DELETE";
    request.url = QUrl("/relative/path");
    EXPECT_EQ(HTTP::requestLabel(request), QStringLiteral("DELETE ?/relative/path"));
    EXPECT_EQ(HTTP::requestLabel(HTTP::Request{}), QStringLiteral("GET ?"));
}

TEST(HTTPErrors, DescriptionCutsBody)
{
    const HTTPError error(500, QString(1000, QLatin1Char('x')));
    EXPECT_EQ(error.description(), QStringLiteral("HTTP 500: ") + QString(300, QLatin1Char('x')));
    EXPECT_EQ(HTTPError::fromBytes(502, QByteArray("ok\xff")).body(), QStringLiteral("ok\uFFFD"));
}

TEST(HTTPErrors, OfflineLooksOnlyAtTheErrorItself)
{
    const struct {
        int code;
        bool offline;
    } cases[] = {
        {URLError::notConnectedToInternet, true}, {URLError::networkConnectionLost, true},
        {URLError::timedOut, false},              {URLError::cannotFindHost, true},
        {URLError::cannotConnectToHost, true},    {URLError::dnsLookupFailed, true},
        {URLError::dataNotAllowed, true},         {URLError::secureConnectionFailed, false},
        {URLError::badServerResponse, false},     {URLError::cancelled, false},
    };
    HTTP::resetNetworkChangeForTesting();
    for (const auto &c : cases)
        EXPECT_EQ(HTTP::isOffline(urlError(c.code)), c.offline) << c.code;
    const auto wrapped = std::make_exception_ptr(
        HTTPError(500, "x")); // not a URL error at all
    EXPECT_FALSE(HTTP::isOffline(wrapped));
    auto outer = URLError(URLError::badServerResponse, QString(), std::make_shared<URLError>(URLError::notConnectedToInternet));
    EXPECT_FALSE(HTTP::isOffline(std::make_exception_ptr(outer)));
}

TEST(HTTPErrors, ATimeoutIsOfflineOnlyWhileTheNetworkHasNoPath)
{
    // A server that hangs while the network is up is the server's problem;
    // the same timeout while the watcher reports no path is the network's.
    const struct {
        std::optional<bool> pathOnline;
        bool offline;
    } cases[] = {{std::nullopt, false}, {true, false}, {false, true}};
    for (const auto &c : cases) {
        HTTP::resetNetworkChangeForTesting();
        if (c.pathOnline)
            HTTP::networkPathReported(*c.pathOnline);
        EXPECT_EQ(HTTP::isOffline(urlError(URLError::timedOut)), c.offline)
            << (c.pathOnline ? (*c.pathOnline ? "path" : "no path") : "no report");
        // Whatever the path, a rewritten (slept-through) timeout stays offline.
        EXPECT_TRUE(HTTP::isOffline(HTTP::sleptThrough(urlError(URLError::timedOut), 10, 1)));
    }
    HTTP::resetNetworkChangeForTesting();
}

TEST(HTTPErrors, SleepRuleRewritesTimeoutsAfterMoreThanFiveSecondsAsleep)
{
    const auto timeout = urlError(URLError::timedOut);
    EXPECT_EQ(HTTP::sleptThrough(timeout, 10, 5), timeout);
    const auto rewritten = HTTP::sleptThrough(timeout, 10, 4.5);
    const auto *lost = asURLError(rewritten);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->urlCode(), URLError::networkConnectionLost);
    ASSERT_NE(lost->underlying(), nullptr);
    EXPECT_EQ(lost->underlying()->code(), URLError::timedOut);

    // Not a timeout: unchanged however long the sleep.
    const auto refused = urlError(URLError::cannotConnectToHost);
    EXPECT_EQ(HTTP::sleptThrough(refused, 100, 0), refused);
    // The error and three levels of causes are examined, no more.
    const auto threeDown = HTTP::sleptThrough(timeoutBelow(3), 10, 0);
    EXPECT_EQ(asURLError(threeDown)->urlCode(), URLError::networkConnectionLost);
    const auto deep = timeoutBelow(4);
    EXPECT_EQ(HTTP::sleptThrough(deep, 10, 0), deep);
}

TEST(HTTPErrors, NetworkChangeRuleRewritesConnectFailuresWithinAMinute)
{
    const struct {
        int code;
        std::optional<double> since;
        bool rewritten;
    } cases[] = {
        {URLError::cannotConnectToHost, 60, true},     {URLError::cannotConnectToHost, 61, false},
        {URLError::cannotConnectToHost, std::nullopt, false}, {URLError::secureConnectionFailed, 0, true},
        {URLError::timedOut, 10, true},                {URLError::cannotFindHost, 10, true},
        {URLError::dnsLookupFailed, 10, true},         {URLError::badServerResponse, 10, false},
        {URLError::notConnectedToInternet, 10, false},
    };
    for (const auto &c : cases) {
        const auto error = urlError(c.code);
        const auto result = HTTP::justAfterNetworkChange(error, c.since);
        if (c.rewritten) {
            ASSERT_NE(asURLError(result), nullptr);
            EXPECT_EQ(asURLError(result)->urlCode(), URLError::networkConnectionLost) << c.code;
            EXPECT_EQ(asURLError(result)->underlying()->code(), c.code);
        } else {
            EXPECT_EQ(result, error) << c.code;
        }
    }
}

TEST_F(HTTPSending, AnyStatusComesBackAsDataAndIsLogged)
{
    server.on("GET", "/missing", FakeHttpServer::Response::text(QByteArray(400, 'n') + "tail", 404));
    auto request = HTTP::Request::get(server.url("/missing?token=secret123"));
    request.setHeader("X-Request-ID", "rid-1");

    const auto answer = await(HTTP::data(request));
    EXPECT_EQ(answer.response.status, 404);
    EXPECT_EQ(answer.body.size(), 404);

    const auto entry = only("response.error");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, Log::Level::warning);
    EXPECT_EQ(entry->msg, QString(300, QLatin1Char('n')));
    EXPECT_EQ(entry->fields->value("req"), QStringLiteral("GET 127.0.0.1/missing"));
    EXPECT_EQ(entry->fields->value("status"), "404");
    EXPECT_EQ(entry->fields->value("bytes"), "404");
    EXPECT_EQ(entry->fields->value("request_id"), "rid-1");
    EXPECT_TRUE(entry->fields->contains("ms"));
    for (const auto &e : log.entries())
        EXPECT_FALSE(e.toJSON().contains("secret123"));
}

TEST_F(HTTPSending, ErrorBodiesLoseTheRequestsOwnCredentials)
{
    // Opaque values of no known token shape, echoed back by the server.
    const QByteArray bearer = "Zq9.opaque~session";
    const QByteArray secret = "hunter2-form/value";
    const QByteArray refresh = "1//0gRefresh+Kept";
    const QString secretText = QString::fromUtf8(secret);
    const QString refreshText = QString::fromUtf8(refresh);
    struct Case {
        const char *name;
        HTTP::Request request;
        QByteArray echoed;
    };
    auto bearerRequest = HTTP::Request::get(server.url("/echo"));
    bearerRequest.setHeader("Authorization", "Bearer " + bearer);
    auto keyRequest = HTTP::Request::get(server.url("/echo"));
    keyRequest.setHeader("X-Quorvanta-Key", "k3y-Value-99");
    const Case cases[] = {
        {"bearer token", bearerRequest, "session " + bearer + " is not valid"},
        {"form secrets", HTTP::formRequest(server.url("/echo"), {{"client_secret", secretText}, {"refresh_token", refreshText},
                                                                   {"grant_type", "refresh_token"}}),
         "{\"error\":\"invalid_grant\",\"echo\":\"" + secret + " " + refresh + "\"}"},
        {"percent-encoded form secret", HTTP::formRequest(server.url("/echo"), {{"client_secret", secretText}}),
         "bad client_secret=" + QUrl::toPercentEncoding(QString::fromUtf8(secret))},
        {"key header", keyRequest, "unknown key k3y-Value-99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.flushed();
        log.clear();
        server.on(c.request.method.isEmpty() ? "GET" : c.request.method, "/echo", FakeHttpServer::Response::text(c.echoed, 500));
        await(HTTP::data(c.request));
        const auto entry = only("response.error");
        ASSERT_TRUE(entry);
        ASSERT_TRUE(entry->msg);
        EXPECT_TRUE(entry->msg->contains(QStringLiteral("<redacted>"))) << entry->msg->toStdString();
        for (const QByteArray &value : {bearer, secret, refresh, QByteArray("k3y-Value-99"),
                                        QUrl::toPercentEncoding(QString::fromUtf8(secret))})
            EXPECT_FALSE(entry->msg->contains(QString::fromUtf8(value))) << entry->msg->toStdString();
    }
}

TEST_F(HTTPSending, BestEffortErrorsAreDebugWithoutMessage)
{
    server.on("GET", "/page", FakeHttpServer::Response::text("gone", 410));
    const auto answer = await(HTTP::data(HTTP::Request::get(server.url("/page")), true));
    EXPECT_EQ(answer.response.status, 410);
    const auto entry = only("response.error");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, Log::Level::debug);
    EXPECT_FALSE(entry->msg);
}

TEST_F(HTTPSending, SuccessSetsUserAgentAndLogsAtDebug)
{
    server.on("POST", "/form", FakeHttpServer::Response::json("{\"ok\":true}"));
    server.on("GET", "/own", FakeHttpServer::Response::json("{}"));

    const auto answer = await(HTTP::data(HTTP::formRequest(server.url("/form"), {{"b", "2"}, {"a", "x y"}})));
    EXPECT_EQ(answer.response.status, 200);
    EXPECT_EQ(answer.body, QByteArray("{\"ok\":true}"));
    EXPECT_EQ(answer.response.header("content-type"), QByteArray("application/json"));

    auto own = HTTP::Request::get(server.url("/own"));
    own.setHeader("User-Agent", "Geocoder/1");
    await(HTTP::data(own));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("user-agent"), QStringLiteral("Quorvanta/") + AppInfo::version() + " (Linux)");
    EXPECT_EQ(requests[0].body, QByteArray("a=x%20y&b=2"));
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].header("user-agent"), "Geocoder/1");

    const auto entries = log.flushed();
    int responses = 0;
    for (const auto &e : entries)
        if (e.event == "response") {
            ++responses;
            EXPECT_EQ(e.level, Log::Level::debug);
            EXPECT_FALSE(e.fields->contains("request_id"));
        }
    EXPECT_EQ(responses, 2);
}

TEST_F(HTTPSending, DecodeChecksStatusAndShape)
{
    server.on("GET", "/ok", FakeHttpServer::Response::json("{\"name\":\"x\"}"));
    server.on("GET", "/bad", FakeHttpServer::Response::json("{\"error\":\"no\"}", 500));
    server.on("GET", "/shape", FakeHttpServer::Response::json("{\"name\":3}"));
    const auto readName = std::function<QString(const JSONReader &)>([](const JSONReader &r) { return r.string("name"); });

    EXPECT_EQ(await(HTTP::decode<QString>(HTTP::Request::get(server.url("/ok")), readName)), QStringLiteral("x"));
    try {
        await(HTTP::decode<QString>(HTTP::Request::get(server.url("/bad")), readName));
        FAIL() << "expected HTTPError";
    } catch (const HTTPError &e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.body(), QStringLiteral("{\"error\":\"no\"}"));
    }
    EXPECT_THROW(await(HTTP::decode<QString>(HTTP::Request::get(server.url("/shape")), readName)), DecodingError);
}

TEST_F(HTTPSending, OnlyHttpAndHttpsAreSent)
{
    for (const char *address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi", "not a url"}) {
        const auto error = caught(HTTP::data(HTTP::Request::get(QUrl(QString::fromLatin1(address)))));
        const auto *url = asURLError(error);
        ASSERT_NE(url, nullptr) << address;
        EXPECT_TRUE(url->urlCode() == URLError::unsupportedURL || url->urlCode() == URLError::badURL) << address;
    }
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(HTTPSending, RefusedConnectionIsAnErrorOutsideTheMinuteAfterAChange)
{
    const QUrl target(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()));
    HTTP::networkChanged(HTTP::continuousNow() - 61LL * 1000000000LL);

    const auto error = caught(HTTP::data(HTTP::Request::get(target)));
    ASSERT_NE(asURLError(error), nullptr);
    EXPECT_EQ(asURLError(error)->urlCode(), URLError::cannotConnectToHost);
    EXPECT_TRUE(HTTP::isOffline(error));

    const auto entry = only("request.failed");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, Log::Level::error);
    EXPECT_EQ(entry->fields->value("url.code"), "-1004");
    EXPECT_FALSE(entry->fields->contains("net_changed_s"));
    EXPECT_FALSE(entry->fields->contains("offline"));
}

TEST_F(HTTPSending, RefusedConnectionJustAfterAChangeIsOffline)
{
    const QUrl target(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()));
    HTTP::networkChanged(HTTP::continuousNow() - 30LL * 1000000000LL);

    const auto error = caught(HTTP::data(HTTP::Request::get(target)));
    ASSERT_NE(asURLError(error), nullptr);
    EXPECT_EQ(asURLError(error)->urlCode(), URLError::networkConnectionLost);
    EXPECT_EQ(asURLError(error)->underlying()->code(), URLError::cannotConnectToHost);

    const auto entry = only("request.failed");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, Log::Level::warning);
    EXPECT_EQ(entry->fields->value("net_changed_s"), "30");
    EXPECT_EQ(entry->fields->value("offline"), "true");
    EXPECT_EQ(entry->fields->value("url.code"), "-1005");
}

TEST_F(HTTPSending, IdleTimeoutIsATimeoutAndSleepTurnsItIntoLostConnection)
{
    server.on("GET", "/slow", FakeHttpServer::Response{200, "late", "text/plain", {}, 1500});
    auto request = HTTP::Request::get(server.url("/slow"));
    request.timeoutSeconds = 1;

    const auto awake = caught(HTTP::data(request));
    ASSERT_NE(asURLError(awake), nullptr);
    EXPECT_EQ(asURLError(awake)->urlCode(), URLError::timedOut);
    auto entry = only("request.failed");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, Log::Level::error);
    EXPECT_FALSE(entry->fields->contains("slept_s"));
    log.clear();

    // The machine sleeps 5.5 seconds during the request: the continuous clock
    // runs on while the suspending one stands still.
    std::atomic<int> reads{0};
    HTTP::Session sleepy(nullptr, [&reads] {
        const bool after = reads.fetch_add(1) > 0;
        return HTTP::ClockReading{after ? 6500000000LL : 0, after ? 1000000000LL : 0};
    });
    const auto asleep = caught(sleepy.data(request));
    ASSERT_NE(asURLError(asleep), nullptr);
    EXPECT_EQ(asURLError(asleep)->urlCode(), URLError::networkConnectionLost);
    EXPECT_EQ(asURLError(asleep)->underlying()->code(), URLError::timedOut);
    entry = only("request.failed");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, Log::Level::warning);
    EXPECT_EQ(entry->fields->value("slept_s"), "5");
    EXPECT_EQ(entry->fields->value("ms"), "6500");
}

TEST_F(HTTPSending, CancellationIsSilentUnlessBestEffort)
{
    server.on("GET", "/slow", FakeHttpServer::Response{200, "late", "text/plain", {}, 800});
    for (const bool bestEffort : {false, true}) {
        log.clear();
        Async::Context context;
        QTimer::singleShot(100, [token = context.token] { token.cancel(); });
        const auto error = caught(HTTP::data(HTTP::Request::get(server.url("/slow")), bestEffort, context));
        EXPECT_TRUE(Log::isCancellation(error));
        const auto entry = only("request.failed");
        EXPECT_EQ(entry.has_value(), bestEffort);
        if (entry) {
            EXPECT_EQ(entry->level, Log::Level::debug);
        }
    }
}

TEST_F(HTTPSending, NetworkChangeIsRecordedAndLogged)
{
    EXPECT_FALSE(HTTP::lastNetworkChange());
    HTTP::networkChanged(42);
    EXPECT_EQ(HTTP::lastNetworkChange(), 42);
    const auto entry = only("network.changed");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, Log::Level::debug);
    EXPECT_FALSE(entry->msg);
}

TEST_F(HTTPSending, RedirectsNeverLeaveHttp)
{
    FakeHttpServer::Response away{302, "", "text/plain", {{"Location", "file:///etc/passwd"}}};
    server.on("GET", "/away", away);
    server.on("GET", "/next", FakeHttpServer::Response::json("{\"next\":true}"));
    FakeHttpServer::Response along{302, "", "text/plain", {{"Location", server.url("/next").toString().toUtf8()}}};
    server.on("GET", "/along", along);

    const auto followed = await(HTTP::data(HTTP::Request::get(server.url("/along"))));
    EXPECT_EQ(followed.body, QByteArray("{\"next\":true}"));

    const auto refused = caught(HTTP::data(HTTP::Request::get(server.url("/away"))));
    ASSERT_NE(asURLError(refused), nullptr);
    EXPECT_EQ(asURLError(refused)->urlCode(), URLError::unsupportedURL);
}

TEST(HTTPErrors, TransportFailuresMapToOfflineWhenTheMachineHasNoRoute)
{
    struct Case {
        QNetworkReply::NetworkError qt;
        QString text;
        std::optional<bool> path;
        int expected;
    };
    const Case cases[] = {
        {QNetworkReply::UnknownNetworkError, "Network unreachable", std::nullopt, URLError::notConnectedToInternet},
        {QNetworkReply::UnknownNetworkError, "Host unreachable", true, URLError::notConnectedToInternet},
        {QNetworkReply::UnknownNetworkError, "Something else", std::nullopt, URLError::unknown},
        {QNetworkReply::HostNotFoundError, "Host x not found", false, URLError::notConnectedToInternet},
        {QNetworkReply::HostNotFoundError, "Host x not found", true, URLError::cannotFindHost},
        {QNetworkReply::HostNotFoundError, "Host x not found", std::nullopt, URLError::cannotFindHost},
        {QNetworkReply::ConnectionRefusedError, "Connection refused", false, URLError::cannotConnectToHost},
        {QNetworkReply::NetworkSessionFailedError, "", std::nullopt, URLError::notConnectedToInternet},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HTTP::urlCode(c.qt, c.text, c.path), c.expected) << c.text.toStdString() << " " << int(c.qt);
}

// Runs inside a network namespace that has only loopback (started by the test below).
TEST(HTTPOfflineInside, RequestsWithoutANetworkAreOffline)
{
    if (qEnvironmentVariable("QV_INSIDE_EMPTY_NETNS") != QLatin1String("1"))
        GTEST_SKIP() << "runs only inside the namespace made by HTTPOffline";
    CapturedLog log;
    HTTP::resetNetworkChangeForTesting();

    const auto numeric = caught(HTTP::data(HTTP::Request::get(QUrl("http://192.0.2.10/x"))));
    ASSERT_NE(asURLError(numeric), nullptr);
    EXPECT_EQ(asURLError(numeric)->urlCode(), URLError::notConnectedToInternet);

    // The watcher has seen the path go away: a name that cannot be looked up is the machine offline.
    HTTP::networkPathReported(false);
    const auto named = caught(HTTP::data(HTTP::Request::get(QUrl("http://calendar.quorvanta-probe.example/x"))));
    ASSERT_NE(asURLError(named), nullptr);
    EXPECT_EQ(asURLError(named)->urlCode(), URLError::notConnectedToInternet);
    EXPECT_TRUE(HTTP::isOffline(named));

    int failures = 0;
    for (const auto &entry : log.flushed()) {
        if (entry.event != QLatin1String("request.failed"))
            continue;
        ++failures;
        EXPECT_EQ(entry.level, Log::Level::warning);
        EXPECT_EQ(entry.fields->value("offline"), "true");
    }
    EXPECT_EQ(failures, 2);
    HTTP::resetNetworkChangeForTesting();
}

TEST(HTTPOffline, RequestsInANamespaceWithOnlyLoopbackAreOffline)
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "unprivileged user and network namespaces are not available here";

    QProcess inside;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_INSIDE_EMPTY_NETNS"), QStringLiteral("1"));
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    inside.start(QStringLiteral("unshare"),
                 {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("ip link set lo up 2>/dev/null; exec \"$@\""), QStringLiteral("sh"),
                  QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=HTTPOfflineInside.*")});
    ASSERT_TRUE(inside.waitForFinished(90000));
    const QString output = QString::fromUtf8(inside.readAll());
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST_F(HTTPSending, EveryStatusIsAnAnswer)
{
    server.on("GET", "/proxy", FakeHttpServer::Response::text("proxy says no", 407));
    server.on("GET", "/moved", FakeHttpServer::Response::text("moved, but where", 301));
    server.on("GET", "/teapot", FakeHttpServer::Response::text("short and stout", 418));
    for (const auto &[path, status] : {std::pair{"/proxy", 407}, {"/moved", 301}, {"/teapot", 418}}) {
        const auto answer = await(HTTP::data(HTTP::Request::get(server.url(QString::fromLatin1(path)))));
        EXPECT_EQ(answer.response.status, status) << path;
    }
}

TEST_F(HTTPSending, CredentialsNeverFollowARedirectToAnotherOrigin)
{
    FakeHttpServer other;
    other.on("*", "/landing", FakeHttpServer::Response::json("{\"other\":true}"));
    server.on("GET", "/here", FakeHttpServer::Response::json("{\"here\":true}"));
    FakeHttpServer::Response away{302, "", "text/plain", {{"Location", other.url("/landing").toString().toUtf8()}}};
    FakeHttpServer::Response keep{307, "", "text/plain", {{"Location", other.url("/landing").toString().toUtf8()}}};
    FakeHttpServer::Response near{302, "", "text/plain", {{"Location", server.url("/here").toString().toUtf8()}}};
    server.on("GET", "/away", away);
    server.on("POST", "/token", keep);
    server.on("GET", "/near", near);

    auto bearer = HTTP::Request::get(server.url("/away"));
    bearer.setHeader("Authorization", "Bearer ya29.secret-access-token");
    const auto refused = caught(HTTP::data(bearer));
    ASSERT_NE(asURLError(refused), nullptr);
    EXPECT_EQ(asURLError(refused)->urlCode(), URLError::unsupportedURL);

    const auto form = caught(HTTP::data(HTTP::formRequest(server.url("/token"), {{"client_secret", "GOCSPX-secret"},
                                                                                  {"refresh_token", "1//refresh"}})));
    ASSERT_NE(asURLError(form), nullptr);
    EXPECT_EQ(asURLError(form)->urlCode(), URLError::unsupportedURL);
    EXPECT_EQ(other.requests().size(), 0);
    int refusals = 0;
    for (const auto &entry : log.flushed())
        refusals += entry.event == QLatin1String("redirect.refused") ? 1 : 0;
    EXPECT_EQ(refusals, 2);

    // The same origin keeps the header; a plain request may go anywhere http allows.
    auto sameOrigin = HTTP::Request::get(server.url("/near"));
    sameOrigin.setHeader("Authorization", "Bearer ya29.secret-access-token");
    EXPECT_EQ(await(HTTP::data(sameOrigin)).body, QByteArray("{\"here\":true}"));
    EXPECT_EQ(await(HTTP::data(HTTP::Request::get(server.url("/away")))).body, QByteArray("{\"other\":true}"));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_TRUE(other.requests()[0].header("authorization").isEmpty());
}

TEST_F(HTTPSending, AnswersLongerThanTheLimitFail)
{
    server.on("GET", "/big", FakeHttpServer::Response::text(QByteArray(5000, 'x')));
    server.on("GET", "/small", FakeHttpServer::Response::text(QByteArray(1000, 'x')));
    auto big = HTTP::Request::get(server.url("/big"));
    big.maxBytes = 4096;
    const auto error = caught(HTTP::data(big));
    ASSERT_NE(asURLError(error), nullptr);
    EXPECT_EQ(asURLError(error)->urlCode(), URLError::dataLengthExceedsMaximum);

    auto small = HTTP::Request::get(server.url("/small"));
    small.maxBytes = 1000;
    EXPECT_EQ(await(HTTP::data(small)).body.size(), 1000);
    EXPECT_GE(HTTP::Session::defaultMaxBytes, 1024 * 1024);
}

TEST_F(HTTPSending, ABodyThatDoesNotDecompressIsNoAnswer)
{
    // (Bodies compressed here are sent as octet streams, which the fake server never compresses again.)
    static const char notGzip[] = "\x1f\x8b\x08\x00not really gzip at all, just bytes";
    FakeHttpServer::Response broken{200, QByteArray(notGzip, sizeof notGzip - 1), "application/octet-stream",
                                    {{"Content-Encoding", "gzip"}}};
    server.on("GET", "/broken", broken);
    const auto error = caught(HTTP::data(HTTP::Request::get(server.url("/broken"))));
    ASSERT_NE(asURLError(error), nullptr);
    EXPECT_EQ(asURLError(error)->urlCode(), URLError::badServerResponse);

    // A whole stream is read as its text; one cut short, or one that inflates
    // past the limit (a bomb), is no answer either.
    const QByteArray text = R"({"ok":true,"items":[1,2,3]})";
    const QByteArray whole = gzipped(text);
    server.on("GET", "/whole", FakeHttpServer::Response{200, whole, "application/octet-stream", {{"Content-Encoding", "gzip"}}});
    server.on("GET", "/cut", FakeHttpServer::Response{200, whole.left(whole.size() - 6), "application/octet-stream",
                                                      {{"Content-Encoding", "gzip"}}});
    server.on("GET", "/bomb", FakeHttpServer::Response{200, gzipped(QByteArray(4 * 1024 * 1024, ' ')), "application/octet-stream",
                                                       {{"Content-Encoding", "gzip"}}});
    EXPECT_EQ(await(HTTP::data(HTTP::Request::get(server.url("/whole")))).body, text);
    const auto cut = caught(HTTP::data(HTTP::Request::get(server.url("/cut"))));
    ASSERT_NE(asURLError(cut), nullptr);
    EXPECT_EQ(asURLError(cut)->urlCode(), URLError::badServerResponse);
    auto bombRequest = HTTP::Request::get(server.url("/bomb"));
    bombRequest.maxBytes = 1024 * 1024;
    const auto bomb = caught(HTTP::data(bombRequest));
    ASSERT_NE(asURLError(bomb), nullptr);
    EXPECT_EQ(asURLError(bomb)->urlCode(), URLError::dataLengthExceedsMaximum);
}
