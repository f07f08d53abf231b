#include "ReportingTestSupport.h"

#include "Diagnostics/HangWatchdog.h"
#include "Diagnostics/ReportEndpoint.h"
#include "Diagnostics/ReportSpool.h"
#include "Diagnostics/ReportingClient.h"

#include <QCoreApplication>
#include <QTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>

#include <future>
#include <sys/stat.h>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

class ReportingClientTest : public ::testing::Test {
protected:
    std::unique_ptr<ReportingClient> makeClient(std::optional<QString> dsn, int maxFiles = 100, qint64 maxBytes = 5 * 1024 * 1024)
    {
        ReportingClient::Options options;
        if (dsn)
            options.endpoint = ReportEndpoint::parse(*dsn);
        options.release = QStringLiteral("quorvanta@1+2");
        options.appHangTracking = false;
        options.spoolDirectory = dir.filePath(QStringLiteral("spool"));
        options.maxSpoolFiles = maxFiles;
        options.maxSpoolBytes = maxBytes;
        return std::make_unique<ReportingClient>(options, clock);
    }
    static ReportEvent event(const QString &message)
    {
        ReportEvent e;
        e.message = message;
        e.fingerprint = {message};
        return e;
    }

    TempDir dir;
    FakeReportServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(ReportEndpoint, ParsesKeyAndRefusesUnsafeAddresses)
{
    const auto secure = ReportEndpoint::parse(QStringLiteral(" https://abc123@reports.example.com/api/7/store "));
    ASSERT_TRUE(secure);
    EXPECT_EQ(secure->key, QStringLiteral("abc123"));
    EXPECT_EQ(secure->url.toString(), QStringLiteral("https://reports.example.com/api/7/store"));
    EXPECT_TRUE(ReportEndpoint::parse(QStringLiteral("http://k@127.0.0.1:9/x")));
    EXPECT_TRUE(ReportEndpoint::parse(QStringLiteral("http://localhost:9/x")));
    for (const char *refused : {"", "   ", "http://k@reports.example.com/x", "ftp://h/x", "not a url", "https:///nohost"})
        EXPECT_FALSE(ReportEndpoint::parse(QString::fromLatin1(refused))) << refused;
}

TEST_F(ReportingClientTest, SpoolFilesAreOwnerOnlyAndCapped)
{
    ReportSpool spool(dir.filePath(QStringLiteral("caps")), 3, 1000);
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names.push_back(spool.write(QByteArray("{\"n\":") + QByteArray::number(i) + "}"));
    EXPECT_EQ(spool.pending(), names.mid(2)); // the oldest went first
    EXPECT_EQ(modeOf(spool.directory()), 0700u);
    EXPECT_EQ(modeOf(QDir(spool.directory()).filePath(names.last())), 0600u);

    const QByteArray big(600, 'x');
    const QString kept = spool.write(big);
    ASSERT_FALSE(kept.isEmpty());
    const QString newest = spool.write(big);
    EXPECT_EQ(spool.pending(), QStringList({newest})); // bytes over the cap: older ones removed
    EXPECT_TRUE(spool.write(QByteArray(1001, 'x')).isEmpty()); // alone larger than the cap
}

TEST_F(ReportingClientTest, UploadsWithTheKeyAndRemovesAcceptedReports)
{
    auto client = makeClient(server.dsn(QStringLiteral("secretkey")));
    client->setTag(QStringLiteral("session"), QStringLiteral("S1"));
    Breadcrumb crumb;
    crumb.message = QStringLiteral("before");
    client->addBreadcrumb(crumb);
    ASSERT_TRUE(client->capture(event(QStringLiteral("one"))));
    ASSERT_TRUE(client->capture(event(QStringLiteral("two"))));
    EXPECT_TRUE(await(client->upload()));
    EXPECT_EQ(server.eventMessages(), QStringList({"one", "two"}));
    const auto request = server.requests(FakeReportServer::storePath).first();
    EXPECT_EQ(request.header(QStringLiteral("X-Quorvanta-Key")), QStringLiteral("secretkey"));
    EXPECT_FALSE(request.header(QStringLiteral("authorization")).contains(QStringLiteral("secretkey")));
    const QJsonObject first = server.events().first();
    EXPECT_EQ(first.value("tags").toObject().value("session").toString(), QStringLiteral("S1"));
    EXPECT_EQ(first.value("breadcrumbs").toArray().size(), 1);
    EXPECT_EQ(first.value("event_id").toString().size(), 32);
    EXPECT_FALSE(first.value("stacktrace").toArray().isEmpty());
    EXPECT_FALSE(QString::fromUtf8(QJsonDocument(first).toJson()).contains(QDir::homePath()));
    EXPECT_TRUE(client->spool().pending().isEmpty());
}

TEST_F(ReportingClientTest, RetriesWithBackoffUntilAccepted)
{
    server.answer({503, 503, 200});
    auto client = makeClient(server.dsn());
    ASSERT_TRUE(client->capture(event(QStringLiteral("one"))));
    EXPECT_FALSE(await(client->upload()));
    EXPECT_EQ(client->failures(), 1);
    EXPECT_TRUE(client->retryScheduled());
    EXPECT_EQ(client->spool().pending().size(), 1);

    clock->advance(29s);
    EXPECT_EQ(server.count(FakeReportServer::storePath), 1);
    clock->advance(1s); // 30 s: the second try, refused again
    ASSERT_TRUE(spinUntil([&] { return server.count(FakeReportServer::storePath) == 2 && client->retryScheduled(); }));
    EXPECT_EQ(client->failures(), 2);
    clock->advance(59s);
    EXPECT_EQ(server.count(FakeReportServer::storePath), 2);
    clock->advance(1s); // 60 s later: accepted
    ASSERT_TRUE(spinUntil([&] { return client->spool().pending().isEmpty(); }));
    EXPECT_EQ(client->failures(), 0);
    EXPECT_EQ(ReportingClient::backoff(1), 30s);
    EXPECT_EQ(ReportingClient::backoff(20), 1h);
}

TEST_F(ReportingClientTest, AReportRefusedForGoodIsDroppedAndTheRestGoOn)
{
    server.answer({400, 200});
    auto client = makeClient(server.dsn());
    client->capture(event(QStringLiteral("bad")));
    client->capture(event(QStringLiteral("good")));
    EXPECT_TRUE(await(client->upload()));
    EXPECT_EQ(server.eventMessages(), QStringList({"bad", "good"}));
    EXPECT_TRUE(client->spool().pending().isEmpty());
}

TEST_F(ReportingClientTest, NothingIsSentWithoutAnEndpointOrAfterClose)
{
    auto offline = makeClient(std::nullopt);
    offline->capture(event(QStringLiteral("kept")));
    offline->start();
    drainEvents();
    EXPECT_FALSE(offline->flush(1s));
    EXPECT_EQ(server.count(FakeReportServer::storePath), 0);

    auto client = makeClient(server.dsn());
    client->close();
    EXPECT_FALSE(client->capture(event(QStringLiteral("late"))));
    EXPECT_FALSE(client->captureFeedback({QStringLiteral("hi"), std::nullopt, {}}));
    drainEvents();
    EXPECT_EQ(server.count(FakeReportServer::storePath), 0);
}

TEST_F(ReportingClientTest, OnlyRegularJSONReportsWithinTheCapAreUploaded)
{
    auto client = makeClient(server.dsn(), 100, 4096);
    ASSERT_TRUE(client->capture(event(QStringLiteral("real"))));
    const QDir spool(client->spool().directory());
    // What the spool never writes itself, planted beside a real report.
    dir.write(QStringLiteral("private.key"), "-----BEGIN PRIVATE KEY-----\nMIIEsecret\n");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("private.key")), spool.filePath(QStringLiteral("0-link.json"))));
    const QByteArray big = "{\"message\":\"" + QByteArray(8192, 'b') + "\"}";
    dir.write(QStringLiteral("spool/0-big.json"), big);
    dir.write(QStringLiteral("spool/0-text.json"), "not json at all");
    ASSERT_EQ(::mkfifo(QFile::encodeName(spool.filePath(QStringLiteral("0-fifo.json"))).constData(), 0600), 0);

    CapturedLog log;
    EXPECT_TRUE(await(client->upload()));
    EXPECT_EQ(server.eventMessages(), QStringList({"real"}));
    for (const auto &request : server.requests(FakeReportServer::storePath)) {
        EXPECT_FALSE(request.body.contains("PRIVATE KEY"));
        EXPECT_LE(request.body.size(), 4096);
    }
    EXPECT_TRUE(client->spool().pending().isEmpty());
    // Set aside, not lost; the linked file itself is untouched.
    for (const char *name : {"0-link.json.set-aside", "0-big.json.set-aside", "0-text.json.set-aside"})
        EXPECT_TRUE(QFileInfo::exists(spool.filePath(QString::fromLatin1(name))) ||
                    QFileInfo(spool.filePath(QString::fromLatin1(name))).isSymLink()) << name;
    EXPECT_EQ(dir.read(QStringLiteral("private.key")), QByteArray("-----BEGIN PRIVATE KEY-----\nMIIEsecret\n"));
    log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("reports.set_aside")).size(), 3u);
    // A wipe of the spool takes what was set aside too.
    client->spool().clear();
    for (const QString &name : spool.entryList(QDir::Files | QDir::System | QDir::Hidden))
        EXPECT_EQ(name, QStringLiteral("0-fifo.json"));
}

TEST_F(ReportingClientTest, AWideSpoolFolderIsNarrowedAndALinkedOneRefused)
{
    const QString wide = dir.filePath(QStringLiteral("wide"));
    ASSERT_TRUE(QDir().mkpath(wide));
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    ReportSpool spool(wide);
    EXPECT_FALSE(spool.write("{}").isEmpty());
    EXPECT_EQ(modeOf(wide), 0700u);

    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath(QStringLiteral("linked"))));
    ReportSpool linked(dir.filePath(QStringLiteral("linked")));
    EXPECT_TRUE(linked.write("{}").isEmpty());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(ReportingClientTest, StartSendsWhatEarlierRunsLeft)
{
    {
        auto earlier = makeClient(std::nullopt);
        earlier->capture(event(QStringLiteral("from before")));
    }
    auto client = makeClient(server.dsn());
    client->start();
    ASSERT_TRUE(spinUntil([&] { return server.eventMessages() == QStringList({"from before"}); }));
}

TEST_F(ReportingClientTest, FeedbackCarriesItsAttachments)
{
    auto client = makeClient(server.dsn());
    ReportingClient::UserFeedback feedback;
    feedback.message = QStringLiteral("The popover is slow");
    feedback.associatedEventID = QStringLiteral("abc");
    feedback.attachments = {{QStringLiteral("diagnostics.txt"), QStringLiteral("text/plain"), QByteArray("line 1\n")}};
    const auto stored = client->captureFeedback(feedback);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(client->spool().pending().contains(*stored));
    EXPECT_TRUE(client->flush(5s));
    ASSERT_EQ(server.feedback().size(), 1);
    const QJsonObject sent = server.feedback().first();
    EXPECT_EQ(sent.value("message").toString(), feedback.message);
    EXPECT_EQ(sent.value("associated_event_id").toString(), QStringLiteral("abc"));
    const QJsonObject attachment = sent.value("attachments").toArray().first().toObject();
    EXPECT_EQ(attachment.value("filename").toString(), QStringLiteral("diagnostics.txt"));
    EXPECT_EQ(QByteArray::fromBase64(attachment.value("data").toString().toLatin1()), QByteArray("line 1\n"));
}

TEST_F(ReportingClientTest, KeepsTheLatestSixtyBreadcrumbs)
{
    auto client = makeClient(server.dsn());
    for (int i = 0; i < 65; ++i) {
        Breadcrumb crumb;
        crumb.message = QString::number(i);
        client->addBreadcrumb(crumb);
    }
    const auto crumbs = client->breadcrumbs();
    ASSERT_EQ(crumbs.size(), 60);
    EXPECT_EQ(crumbs.first().message, QStringLiteral("5"));
    EXPECT_EQ(crumbs.last().message, QStringLiteral("64"));
}

TEST(HangWatchdogState, ReportsOneHangPerSilenceAndNoneWhilePaused)
{
    HangWatchdog::State state(3000);
    EXPECT_TRUE(state.shouldPing(0));
    EXPECT_FALSE(state.shouldPing(100)); // one call outstanding at a time
    EXPECT_FALSE(state.hangAt(2999));
    EXPECT_TRUE(state.hangAt(3000));
    EXPECT_FALSE(state.hangAt(9000)); // the same hang once
    state.answered();
    EXPECT_TRUE(state.shouldPing(9100));
    state.pause();
    EXPECT_FALSE(state.hangAt(20000));
    state.resume(20000); // the wait starts over after the dialog
    EXPECT_FALSE(state.hangAt(22999));
    EXPECT_TRUE(state.hangAt(23000));
}

TEST(HangWatchdog, NoticesABlockedMainThread)
{
    QObject target;
    std::promise<qint64> hung;
    auto reported = hung.get_future();
    std::atomic<bool> once{false};
    HangWatchdog watchdog(50, &target, [&](qint64 ms) {
        if (!once.exchange(true))
            hung.set_value(ms);
    });
    watchdog.start();
    // Block the main thread without turning the event loop until the watchdog reports.
    ASSERT_EQ(reported.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reported.get(), 50);
    watchdog.stop();
}

TEST(HangWatchdog, LeavesAnIdleLoopAloneAndStillNoticesAStuckHandler)
{
    // Counts the watchdog's calls reaching the main thread.
    class CallCounter final : public QObject {
    public:
        std::atomic<int> calls{0};

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MetaCall)
                ++calls;
            return false;
        }
    };
    QObject target;
    CallCounter counter;
    target.installEventFilter(&counter);
    std::promise<void> hung;
    auto reported = hung.get_future();
    std::atomic<bool> once{false};
    HangWatchdog watchdog(50, &target, [&](qint64) {
        if (!once.exchange(true))
            hung.set_value();
    });
    watchdog.start();

    // A second with nothing to do: the loop stays blocked (the old watchdog
    // called every 10 ms here).
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LE(counter.calls.load(), 2);
    EXPECT_EQ(reported.wait_for(0s), std::future_status::timeout) << "an idle loop was reported as hung";

    // A handler that does not return is still noticed after the quiet spell.
    bool noticed = false;
    QTimer::singleShot(50, &loop, [&] {
        noticed = reported.wait_for(20s) == std::future_status::ready;
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(noticed);
    watchdog.stop();
}
