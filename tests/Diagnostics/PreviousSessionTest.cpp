#include "ReportingTestSupport.h"

#include "Diagnostics/CrashReporter.h"
#include "testkit/TestEnvironment.h"

#include <QJsonDocument>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

const QDateTime kStarted = QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0), Qt::UTC);
const QString kSession = QStringLiteral("5F2C9A1B-0000-4000-8000-00000000ABCD");

class PreviousSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CrashReporter::resetForTesting();
        QDir().mkpath(reports());
        log = std::make_unique<Log>(logs.path(), 2000000, 5, std::make_shared<CapturingSystemSink>());
    }
    void TearDown() override
    {
        // Late checks the test left waiting run out now: on a clock nobody
        // moves any more they would wait, and stay allocated, for ever.
        clock->advance(1h);
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
        log->flush();
        CrashReporter::resetForTesting();
    }

    QString reports() const { return other.filePath(QStringLiteral("DiagnosticReports")); }

    void writeMarker(qint32 pid, const QDateTime &started = kStarted, const QString &session = kSession)
    {
        CrashReporter::Marker m{session, pid, started, QStringLiteral("1.0 (7)")};
        logs.write(CrashReporter::markerFileName, QJsonDocument(m.toJSON()).toJson());
    }
    // A system report with the given modification time.
    QString addReport(const QString &name, const QDateTime &modified, const QByteArray &content = "report\n")
    {
        const QString path = QDir(reports()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        file.close();
        struct timeval times[2];
        times[0].tv_sec = times[1].tv_sec = modified.toSecsSinceEpoch();
        times[0].tv_usec = times[1].tv_usec = 0;
        ::utimes(QFile::encodeName(path).constData(), times);
        return path;
    }

    void configure(std::function<std::optional<QDateTime>()> boot)
    {
        CrashReporter::Setup setup;
        setup.log = log.get();
        setup.directory = logs.path();
        setup.reportsDirectory = reports();
        setup.clock = clock;
        setup.bootTime = std::move(boot);
        CrashReporter::configure(setup);
    }
    std::vector<Log::Entry> logged(const QString &event)
    {
        log->flush();
        return entriesWithEvent(readLogEntries(log->currentFilePath()), event);
    }
    std::optional<CrashReporter::PreviousSession> find(std::function<bool(const CrashReporter::Marker &)> running = {})
    {
        return CrashReporter::findUncleanSession(logs.filePath(CrashReporter::markerFileName),
                                                 logs.filePath(CrashReporter::pendingFileName), reports(),
                                                 QStringLiteral("Quorvanta"), running);
    }
    static std::optional<QDateTime> bootBefore() { return kStarted.addSecs(-3600); }

    TempDir logs;
    TempDir other;
    std::unique_ptr<Log> log;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    const qint32 self = static_cast<qint32>(::getpid());
};

} // namespace

TEST_F(PreviousSessionTest, NoMarkerOrAnUnreadableOneIsNoPreviousRun)
{
    EXPECT_FALSE(find());
    logs.write(CrashReporter::markerFileName, "{\"session\":\"x\"}");
    EXPECT_FALSE(find());
    configure(&PreviousSessionTest::bootBefore);
    await(CrashReporter::reportPreviousSession());
    EXPECT_TRUE(logged("crash.previous_session").empty());
}

TEST_F(PreviousSessionTest, StillRunningFollowsTheProcessAndItsStartTime)
{
    // This process never counts, whatever its start time.
    writeMarker(self, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(CrashReporter::isStillRunning(*CrashReporter::Marker::fromJSON(logs.read(CrashReporter::markerFileName))));
    // The parent process started before a marker written now: it is the run that wrote it.
    const qint32 parent = static_cast<qint32>(::getppid());
    const auto parentStart = CrashReporter::processStartTime(parent);
    ASSERT_TRUE(parentStart);
    EXPECT_TRUE(CrashReporter::isStillRunning({kSession, parent, QDateTime::currentDateTimeUtc().addSecs(5), "v"}));
    // A process that started more than a second after the marker reuses the id.
    EXPECT_FALSE(CrashReporter::isStillRunning({kSession, parent, parentStart->addSecs(-2), "v"}));
    EXPECT_FALSE(CrashReporter::isStillRunning({kSession, 0x7ffffff0, QDateTime::currentDateTimeUtc(), "v"}));
}

TEST_F(PreviousSessionTest, StillRunningPreviousInstanceIsOnlyWarnedAbout)
{
    writeMarker(static_cast<qint32>(::getppid()), QDateTime::currentDateTimeUtc().addSecs(5));
    logs.write(CrashReporter::pendingFileName, "Fatal signal 11\n");
    configure(&PreviousSessionTest::bootBefore);
    await(CrashReporter::reportPreviousSession());
    const auto warned = logged("session.still_running");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, Log::Level::warning);
    EXPECT_EQ(warned[0].fields->value("previous.session"), kSession);
    EXPECT_EQ(warned[0].fields->value("previous.version"), QStringLiteral("1.0 (7)"));
    EXPECT_TRUE(warned[0].fields->contains("location"));
    EXPECT_TRUE(logged("crash.previous_session").empty());
    EXPECT_TRUE(logs.exists(CrashReporter::pendingFileName)); // not that run's note to take
    clock->advance(100s);
    EXPECT_EQ(CrashReporter::lateChecksFinished(), 0);
}

TEST_F(PreviousSessionTest, KindFollowsTheEvidenceAndTheBootTime)
{
    struct Case {
        const char *name;
        std::function<std::optional<QDateTime>()> boot;
        const char *kind;
    };
    const std::vector<Case> cases = {
        {"booted after the marker", [] { return std::optional<QDateTime>(kStarted.addSecs(60)); }, "system_restart"},
        {"booted before", [] { return std::optional<QDateTime>(kStarted.addSecs(-60)); }, "killed"},
        {"booted at the marker's time", [] { return std::optional<QDateTime>(kStarted); }, "killed"},
        {"boot time unknown", [] { return std::optional<QDateTime>(); }, "killed_or_power_loss"},
    };
    for (const auto &c : cases) {
        writeMarker(self);
        configure(c.boot);
        await(CrashReporter::reportPreviousSession());
        const auto found = logged("crash.previous_session");
        ASSERT_FALSE(found.empty()) << c.name;
        const auto &fields = *found.back().fields;
        EXPECT_EQ(fields.value("kind"), QString::fromLatin1(c.kind)) << c.name;
        EXPECT_EQ(fields.value("error.type"), QString::fromLatin1(c.kind)) << c.name;
        EXPECT_EQ(fields.contains("system.booted"), c.boot().has_value()) << c.name;
        EXPECT_EQ(fields.value("previous.started"), QStringLiteral("2026-03-02T08:00:00.000Z"));
        EXPECT_FALSE(fields.contains("backtrace"));
        EXPECT_FALSE(fields.contains("report"));
    }
}

TEST_F(PreviousSessionTest, CrashNoteIsReportedMovedAsideAndLateChecksFollow)
{
    writeMarker(self);
    QByteArray note = "Fatal signal 11\n";
    note += QByteArray(5000, 'f');
    note += "\xff\xfe cut\n"; // a line the crash cut short
    logs.write(CrashReporter::pendingFileName, note);
    configure(&PreviousSessionTest::bootBefore);
    await(CrashReporter::reportPreviousSession());
    const auto found = logged("crash.previous_session");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fields->value("kind"), QStringLiteral("crash"));
    EXPECT_EQ(found[0].fields->value("backtrace").size(), 4000);
    EXPECT_TRUE(found[0].fields->value("backtrace").startsWith(QStringLiteral("Fatal signal 11\n")));
    EXPECT_FALSE(logs.exists(CrashReporter::pendingFileName));
    EXPECT_EQ(logs.read(QStringLiteral("crash-5F2C9A1B-backtrace.txt")), note);

    // No system report yet: looks again at +20 s and +90 s; the first finds one.
    addReport(QStringLiteral("Quorvanta-2026-03-02-080501.ips"), kStarted.addSecs(300),
              readFixture(QStringLiteral("crashreports/exception-only.ips")));
    clock->advance(20s);
    ASSERT_TRUE(spinUntil([] { return CrashReporter::lateChecksFinished() == 1; }));
    auto late = logged("crash.report_found");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].fields->value("report"), QStringLiteral("crash-5F2C9A1B.ips"));
    EXPECT_EQ(late[0].fields->value("report.summary"), QStringLiteral("exception=? SIGABRT"));
    EXPECT_TRUE(logs.exists(QStringLiteral("crash-5F2C9A1B.ips")));
    addReport(QStringLiteral("Quorvanta-2026-03-02-080502.ips"), kStarted.addSecs(400));
    clock->advance(70s);
    ASSERT_TRUE(spinUntil([] { return CrashReporter::lateChecksFinished() == 2; }));
    EXPECT_EQ(logged("crash.report_found").size(), 1u);
}

TEST_F(PreviousSessionTest, LateChecksTakeOnlyNewIpsReports)
{
    writeMarker(self);
    configure(&PreviousSessionTest::bootBefore);
    await(CrashReporter::reportPreviousSession());
    addReport(QStringLiteral("Quorvanta-new.crash"), kStarted.addSecs(10)); // .crash counts only at launch
    addReport(QStringLiteral("Quorvanta-old.ips"), kStarted.addSecs(-10)); // older than the marker
    addReport(QStringLiteral("Other-new.ips"), kStarted.addSecs(10));
    clock->advance(90s);
    ASSERT_TRUE(spinUntil([] { return CrashReporter::lateChecksFinished() == 2; }));
    EXPECT_TRUE(logged("crash.report_found").empty());
}

TEST_F(PreviousSessionTest, NewestMatchingSystemReportIsCopiedAtLaunch)
{
    writeMarker(self);
    addReport(QStringLiteral("Quorvanta-a.ips"), kStarted.addSecs(10));
    const QString newest = addReport(QStringLiteral("Quorvanta-b.crash"), kStarted.addSecs(20), "plain report\n");
    addReport(QStringLiteral("Quorvanta-old.ips"), kStarted.addSecs(-20));
    addReport(QStringLiteral("Quorvanta-c.txt"), kStarted.addSecs(30));
    addReport(QStringLiteral("Other-d.ips"), kStarted.addSecs(40));
    const auto found = find([](const CrashReporter::Marker &) { return false; });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->reportPath, newest);
    EXPECT_FALSE(found->backtrace);

    configure(&PreviousSessionTest::bootBefore);
    await(CrashReporter::reportPreviousSession());
    const auto reported = logged("crash.previous_session");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields->value("kind"), QStringLiteral("crash"));
    EXPECT_EQ(reported[0].fields->value("report"), QStringLiteral("crash-5F2C9A1B.crash"));
    EXPECT_EQ(reported[0].fields->value("report.summary"), QStringLiteral("plain report\n"));
    EXPECT_EQ(logs.read(QStringLiteral("crash-5F2C9A1B.crash")), QByteArray("plain report\n"));
    clock->advance(100s);
    EXPECT_EQ(CrashReporter::lateChecksFinished(), 0); // found at launch: no late checks
}

TEST_F(PreviousSessionTest, OnlyTheUsersOwnRegularReportsAreReadAndOnlyUpToTheCap)
{
    writeMarker(self);
    // A link to a pipe would block the launch, one to a device would never end,
    // one to a key would put the key into the log and the reports.
    const QString fifo = other.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    other.write(QStringLiteral("id_ed25519"), "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n");
    const QDir folder(reports());
    ASSERT_TRUE(QFile::link(fifo, folder.filePath(QStringLiteral("Quorvanta-fifo.ips"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.filePath(QStringLiteral("Quorvanta-zero.ips"))));
    ASSERT_TRUE(QFile::link(other.filePath(QStringLiteral("id_ed25519")), folder.filePath(QStringLiteral("Quorvanta-key.ips"))));
    for (const char *name : {"Quorvanta-fifo.ips", "Quorvanta-zero.ips", "Quorvanta-key.ips"}) {
        const QByteArray path = QFile::encodeName(folder.filePath(QString::fromLatin1(name)));
        struct timespec times[2] = {{kStarted.toSecsSinceEpoch() + 50, 0}, {kStarted.toSecsSinceEpoch() + 50, 0}};
        ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    const auto found = find([](const CrashReporter::Marker &) { return false; });
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->reportPath);
    EXPECT_FALSE(CrashReporter::summarizeReport(folder.filePath(QStringLiteral("Quorvanta-fifo.ips"))));
    EXPECT_FALSE(CrashReporter::summarizeReport(folder.filePath(QStringLiteral("Quorvanta-zero.ips"))));
    EXPECT_FALSE(CrashReporter::summarizeReport(folder.filePath(QStringLiteral("Quorvanta-key.ips"))));

    // A large report is read and copied up to the cap only; the copy is owner-only.
    QByteArray large = "header line\n";
    large += QByteArray(CrashReporter::maxReportBytes + 4096, 'x');
    addReport(QStringLiteral("Quorvanta-large.crash"), kStarted.addSecs(20), large);
    configure(&PreviousSessionTest::bootBefore);
    await(CrashReporter::reportPreviousSession());
    const auto reported = logged("crash.previous_session");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields->value("report"), QStringLiteral("crash-5F2C9A1B.crash"));
    EXPECT_FALSE(reported[0].fields->value("report.summary").contains(QStringLiteral("PRIVATE KEY")));
    const QString copy = logs.filePath(QStringLiteral("crash-5F2C9A1B.crash"));
    EXPECT_EQ(QFileInfo(copy).size(), CrashReporter::maxReportBytes);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto &entry : readLogEntries(log->currentFilePath()))
        EXPECT_FALSE(entry.toJSON().contains("PRIVATE KEY"));
}

TEST_F(PreviousSessionTest, SystemReportsAreReadOffTheMainThreadAfterTheMarkerIsTaken)
{
    writeMarker(self);
    QByteArray large = "header line\n";
    large += QByteArray(CrashReporter::maxReportBytes, 'x');
    addReport(QStringLiteral("Quorvanta-large.crash"), kStarted.addSecs(20), large);
    configure(&PreviousSessionTest::bootBefore);
    auto task = CrashReporter::reportPreviousSession();
    // The call returns while the folder is still being read: nothing is logged yet,
    // and this run may already put its own marker in place.
    EXPECT_FALSE(task.isReady());
    writeMarker(self, kStarted.addSecs(3600), QStringLiteral("00000000-1111-4000-8000-000000000000"));
    await(std::move(task));
    const auto reported = logged("crash.previous_session");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields->value("previous.session"), kSession);
    EXPECT_EQ(reported[0].fields->value("report"), QStringLiteral("crash-5F2C9A1B.crash"));
}

TEST_F(PreviousSessionTest, CrashNotesLoseTheirFolders)
{
    writeMarker(self);
    const QString home = QDir::homePath();
    logs.write(CrashReporter::pendingFileName,
               "Fatal signal 11\n" + QFile::encodeName(home) + "/.local/bin/quorvanta(+0x9977b) [0x55d0c0a9977b]\n"
               "/lib/x86_64-linux-gnu/libc.so.6(abort+0xd3) [0x7f0000000000]\n./quorvanta(main+0x10)\n");
    configure(&PreviousSessionTest::bootBefore);
    await(CrashReporter::reportPreviousSession());
    const auto reported = logged("crash.previous_session");
    ASSERT_EQ(reported.size(), 1u);
    const QString backtrace = reported[0].fields->value("backtrace");
    EXPECT_EQ(backtrace, QStringLiteral("Fatal signal 11\nquorvanta(+0x9977b) [0x55d0c0a9977b]\n"
                                        "libc.so.6(abort+0xd3) [0x7f0000000000]\nquorvanta(main+0x10)\n"));
    const QByteArray kept = logs.read(QStringLiteral("crash-5F2C9A1B-backtrace.txt"));
    EXPECT_EQ(QString::fromUtf8(kept), backtrace);
    EXPECT_FALSE(kept.contains(QFile::encodeName(home)));
    EXPECT_EQ(CrashReporter::withoutPaths(QStringLiteral("see https://example.com/a/b and a/b/c")),
              QStringLiteral("see https://example.com/a/b and a/b/c"));
}

// The folder is set through the Setup (tests do so); the program never takes
// one from its environment, whatever the value.
TEST(CrashReportsFolder, TheEnvironmentNamesNone)
{
    for (const char *value : {"/var/crash", "crash", "~/crash", "./crash"}) {
        SCOPED_TRACE(value);
        ScopedEnv env("QUORVANTA_CRASH_REPORTS_DIR", QByteArray(value));
        CapturedLog captured;
        const auto setup = CrashReporter::Setup::current();
        EXPECT_FALSE(setup.reportsDirectory);
        EXPECT_TRUE(captured.flushed().empty());
    }
}

TEST(CrashReportSummary, ReadsTheJsonFormAndFallsBackToText)
{
    EXPECT_EQ(CrashReporter::summarizeReport(fixturePath(QStringLiteral("crashreports/full.ips"))),
              QStringLiteral("exception=EXC_BAD_ACCESS SIGSEGV; termination=Segmentation fault: 11; frames="
                             "?!start | libsystem_kernel.dylib!0x1234 | ?!outOfRange | libsystem_kernel.dylib!frame3 | "
                             "Quorvanta!0x1004 | libsystem_kernel.dylib!0x1005 | Quorvanta!frame6 | "
                             "libsystem_kernel.dylib!0x1007 | Quorvanta!0x1008 | libsystem_kernel.dylib!frame9 | "
                             "Quorvanta!0x100a | libsystem_kernel.dylib!0x100b"));
    EXPECT_FALSE(CrashReporter::summarizeReport(fixturePath(QStringLiteral("crashreports/no-items.ips"))));
    const QByteArray plain = readFixture(QStringLiteral("crashreports/plain.crash"));
    // The text form keeps its first 600 characters, with paths cut to their base names.
    EXPECT_EQ(CrashReporter::summarizeReport(fixturePath(QStringLiteral("crashreports/plain.crash"))),
              QString::fromUtf8(plain).left(600).replace(QStringLiteral("/opt/quorvanta/bin/quorvanta"),
                                                         QStringLiteral("quorvanta")));
    EXPECT_FALSE(CrashReporter::summarizeReport(QStringLiteral("/nonexistent/report.ips")));
    EXPECT_EQ(CrashReporter::summarizeReportText("header\n[1,2]"), QStringLiteral("header\n[1,2]"));
    EXPECT_EQ(CrashReporter::summarizeReportText("one line only"), QStringLiteral("one line only"));
    // Numbers outside a 64-bit integer's range are written as numbers, not converted.
    EXPECT_EQ(CrashReporter::summarizeReportText("{}\n{\"termination\": {\"indicator\": 6.67e91}, \"exception\": "
                                                 "{\"type\": 11, \"signal\": 9223372036854775808}}"),
              QStringLiteral("exception=11 9.22337e+18; termination=6.67e+91"));
}

TEST(ProcFacts, ParsesStatLinesStrictly)
{
    const QDateTime boot = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QByteArray line = "4242 (quor vanta) (x)) S 1 4242 4242 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 4 0 250 1000 50";
    const auto start = CrashReporter::parseProcessStart(line, 4242, boot, 100);
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, boot.addMSecs(2500));
    EXPECT_FALSE(CrashReporter::parseProcessStart(line, 4243, boot, 100)); // another process's line
    EXPECT_FALSE(CrashReporter::parseProcessStart("4242 (short) S 1", 4242, boot, 100));
    EXPECT_FALSE(CrashReporter::parseProcessStart("", 1, boot, 100));
    EXPECT_EQ(CrashReporter::parseBootTime("cpu 1 2 3\nbtime 1700000000\nprocesses 5\n"), boot);
    EXPECT_FALSE(CrashReporter::parseBootTime("cpu 1\nbtime 0\n"));
    EXPECT_FALSE(CrashReporter::parseBootTime("cpu 1\n"));

    const auto own = CrashReporter::processStartTime(static_cast<qint32>(::getpid()));
    ASSERT_TRUE(own);
    EXPECT_LE(*own, QDateTime::currentDateTimeUtc());
    EXPECT_GT(*own, QDateTime::currentDateTimeUtc().addSecs(-3600));
    ASSERT_TRUE(CrashReporter::systemBootTime());
    EXPECT_LE(*CrashReporter::systemBootTime(), *own);
}
