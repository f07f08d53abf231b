#include "CrashChild.h"
#include "ReportingTestSupport.h"

#include "Diagnostics/CrashReporter.h"
#include "Support/AppInfo.h"
#include "Diagnostics/ReportingClient.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>

#include <climits>
#include <csignal>
#include <unistd.h>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CrashReporter::resetForTesting();
        log = std::make_unique<Log>(dir.path(), 2000000, 5, std::make_shared<CapturingSystemSink>());
    }
    void TearDown() override
    {
        log->flush();
        CrashReporter::resetForTesting();
    }

    // The next launch: examines the run before and writes its own marker.
    void nextLaunch()
    {
        CrashReporter::Setup setup;
        setup.log = log.get();
        setup.directory = dir.path();
        setup.clock = clock;
        setup.defaults = &defaults;
        CrashReporter::configure(setup);
        await(CrashReporter::reportPreviousSession());
        CrashReporter::writeMarker();
        log->flush();
    }
    std::vector<Log::Entry> reports() const
    {
        return entriesWithEvent(readLogEntries(log->currentFilePath()), "crash.previous_session");
    }
    QString pending() const { return QString::fromUtf8(dir.read(CrashReporter::pendingFileName)); }
    std::optional<CrashReporter::Marker> marker() const
    {
        return CrashReporter::Marker::fromJSON(dir.read(CrashReporter::markerFileName));
    }

    TempDir dir;
    std::unique_ptr<Log> log;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    UserDefaults defaults{QDir(QDir::tempPath()).filePath(QStringLiteral("crash-test-settings.conf"))};
};

} // namespace

TEST(CrashReporterHeader, WritesTheSignalLineWithoutAllocating)
{
    struct Case {
        int signal;
        const char *text;
    };
    for (const Case &c : std::vector<Case>{{11, "Fatal signal 11\n"}, {6, "Fatal signal 6\n"}, {0, "Fatal signal 0\n"},
                                           {-3, "Fatal signal -3\n"}, {INT_MIN, "Fatal signal -2147483648\n"}}) {
        char buffer[64];
        const size_t length = CrashReporter::writeHeader(c.signal, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, length), std::string(c.text));
    }
    char small[8];
    EXPECT_EQ(CrashReporter::writeHeader(11, small, sizeof small), 7u); // cut, still terminated
    EXPECT_EQ(std::string(small), std::string("Fatal s"));
}

TEST(CrashReporterMarker, RoundTripsAndRefusesOtherForms)
{
    CrashReporter::Marker marker{QStringLiteral("0A1B2C3D-AAAA-BBBB-CCCC-0123456789AB"), 4242,
                                 QDateTime(QDate(2026, 5, 1), QTime(8, 30, 5), Qt::UTC), QStringLiteral("1.2 (34)")};
    const QByteArray json = QJsonDocument(marker.toJSON()).toJson();
    EXPECT_TRUE(json.contains("\"startedAt\": \"2026-05-01T08:30:05Z\"")) << json.constData();
    EXPECT_EQ(CrashReporter::Marker::fromJSON(json), marker);
    // Keys are matched by name.
    EXPECT_EQ(CrashReporter::Marker::fromJSON(R"j({"version":"1.2 (34)","startedAt":"2026-05-01T08:30:05Z","pid":4242,"session":"0A1B2C3D-AAAA-BBBB-CCCC-0123456789AB"})j"),
              marker);
    for (const char *refused : {
             R"({"session":"S","pid":1,"startedAt":"2026-05-01T08:30:05.123Z","version":"v"})",
             R"({"session":"S","pid":1,"startedAt":"2026-05-01 08:30:05","version":"v"})",
             R"({"session":"../../x","pid":1,"startedAt":"2026-05-01T08:30:05Z","version":"v"})",
             R"({"session":"a b","pid":1,"startedAt":"2026-05-01T08:30:05Z","version":"v"})",
             R"({"session":"","pid":1,"startedAt":"2026-05-01T08:30:05Z","version":"v"})",
             R"({"session":"S\n","pid":1,"startedAt":"2026-05-01T08:30:05Z","version":"v"})",
             R"({"session":"S","pid":1,"startedAt":"2026-05-01T08:30:05Z\n","version":"v"})",
             R"({"pid":1,"startedAt":"2026-05-01T08:30:05Z","version":"v"})",
             R"({"session":"S","pid":"1","startedAt":"2026-05-01T08:30:05Z","version":"v"})",
             "not json", ""})
        EXPECT_FALSE(CrashReporter::Marker::fromJSON(refused)) << refused;
}

TEST_F(CrashReporterTest, RemoveMarkerKeepsOnlyAnotherSessionsMarker)
{
    const QString path = dir.filePath(CrashReporter::markerFileName);
    const auto write = [&](const QString &session) {
        CrashReporter::Marker m{session, 1, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("v")};
        dir.write(CrashReporter::markerFileName, QJsonDocument(m.toJSON()).toJson());
    };
    write(QStringLiteral("OTHER"));
    CrashReporter::removeMarker(path, QStringLiteral("MINE"));
    EXPECT_TRUE(dir.exists(CrashReporter::markerFileName));
    write(QStringLiteral("MINE"));
    CrashReporter::removeMarker(path, QStringLiteral("MINE"));
    EXPECT_FALSE(dir.exists(CrashReporter::markerFileName));
    dir.write(CrashReporter::markerFileName, "garbage");
    CrashReporter::removeMarker(path, QStringLiteral("MINE"));
    EXPECT_FALSE(dir.exists(CrashReporter::markerFileName));
}

TEST_F(CrashReporterTest, CleanExitLogsAndRemovesTheMarker)
{
    CrashReporter::Setup setup;
    setup.log = log.get();
    setup.directory = dir.path();
    CrashReporter::configure(setup);
    CrashReporter::writeMarker();
    ASSERT_TRUE(marker());
    EXPECT_EQ(marker()->session, Log::sessionID());
    EXPECT_EQ(marker()->pid, static_cast<qint32>(::getpid()));
    EXPECT_EQ(marker()->startedAt.time().msec(), 0);
    CrashReporter::markCleanExit(QStringLiteral("quit"));
    EXPECT_FALSE(dir.exists(CrashReporter::markerFileName));
    const auto exits = entriesWithEvent(readLogEntries(log->currentFilePath()), "exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].fields->value("reason"), QStringLiteral("quit"));
    EXPECT_EQ(exits[0].level, Log::Level::notice);
}

// --- Child processes that really end ---

TEST_F(CrashReporterTest, SegmentationFaultLeavesACompleteNoteReportedOnce)
{
    const auto outcome = runCrashChild(QStringLiteral("segv"), dir.path());
    ASSERT_TRUE(outcome.signalled) << "status " << outcome.status;
    EXPECT_EQ(outcome.signal, SIGSEGV);
    const QString note = pending();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Fatal signal 11\n"))) << note.toStdString();
    EXPECT_GT(note.count(QLatin1Char('\n')), 3) << "the frames follow the header";
    const auto previous = marker();
    ASSERT_TRUE(previous);
    EXPECT_NE(previous->pid, static_cast<qint32>(::getpid()));
    const auto launch = entriesWithEvent(readLogEntries(log->currentFilePath()), "launch");
    ASSERT_EQ(launch.size(), 1u);
    EXPECT_EQ(launch[0].fields->value("reporting"), QStringLiteral("false"));
    EXPECT_EQ(launch[0].fields->value("bundled"), QStringLiteral("true"));

    nextLaunch();
    auto found = reports();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].level, Log::Level::fault);
    EXPECT_EQ(found[0].cat, Log::Category::crash);
    EXPECT_EQ(*found[0].msg, QStringLiteral("The previous session ended unexpectedly"));
    EXPECT_EQ(found[0].fields->value("kind"), QStringLiteral("crash"));
    EXPECT_EQ(found[0].fields->value("error.type"), QStringLiteral("crash"));
    EXPECT_EQ(found[0].fields->value("previous.session"), previous->session);
    EXPECT_TRUE(found[0].fields->value("backtrace").startsWith(QStringLiteral("Fatal signal 11")));
    EXPECT_FALSE(dir.exists(CrashReporter::pendingFileName));
    EXPECT_TRUE(dir.exists(QStringLiteral("crash-") + previous->session.left(8) + QStringLiteral("-backtrace.txt")));

    // The launch after that sees this run's marker, but no crash note any more.
    nextLaunch();
    found = reports();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[1].fields->value("kind"), QStringLiteral("crash"));
    EXPECT_FALSE(found[1].fields->contains("backtrace"));
}

TEST_F(CrashReporterTest, AbortAndUncaughtExceptionsLeaveCompleteNotes)
{
    struct Case {
        const char *mode;
        const char *firstLine;
    };
    for (const Case &c : std::vector<Case>{
             {"abort", "Fatal signal 6"},
             {"exception", "Uncaught exception std::runtime_error: boom with token=<redacted> for \u2026@example.com"},
             // An exception that escapes on the log's own writer must not wait for that writer.
             {"logthread", "Uncaught exception std::runtime_error: thrown on the log's writer"},
         }) {
        TempDir childDir;
        const auto outcome = runCrashChild(QString::fromLatin1(c.mode), childDir.path());
        EXPECT_FALSE(outcome.timedOut) << c.mode;
        ASSERT_TRUE(outcome.signalled) << c.mode;
        EXPECT_EQ(outcome.signal, SIGABRT) << c.mode;
        const QString note = QString::fromUtf8(childDir.read(CrashReporter::pendingFileName));
        const QStringList lines = note.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.firstLine)) << c.mode;
        EXPECT_FALSE(note.contains(QStringLiteral("hunter2"))) << c.mode;
        // Frames name their modules by base name and offset, never by folder.
        EXPECT_FALSE(note.contains(QCoreApplication::applicationDirPath())) << c.mode;
        EXPECT_TRUE(note.contains(QCoreApplication::applicationName() + QStringLiteral("(")) ||
                    note.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral("(")))
            << c.mode << ": " << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("Fatal signal 6\n"))) << c.mode << ": " << note.toStdString();
        if (QByteArray(c.mode) != "abort") {
            // The exception text, its stack and a blank line come before the signal's part.
            EXPECT_LT(note.indexOf(QStringLiteral("\n\nFatal signal 6\n")), note.size()) << c.mode;
            EXPECT_GT(note.indexOf(QStringLiteral("\n\nFatal signal 6\n")), 0) << c.mode;
        }
        const auto entries = readLogEntries(QDir(childDir.path()).filePath(QStringLiteral("quorvanta.jsonl")));
        const auto logged = entriesWithEvent(entries, "crash.exception");
        if (QByteArray(c.mode) == "exception") {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0].level, Log::Level::fault);
            EXPECT_EQ(logged[0].fields->value("name"), QStringLiteral("std::runtime_error"));
            EXPECT_FALSE(logged[0].msg->contains(QStringLiteral("hunter2")));
            EXPECT_FALSE(logged[0].msg->contains(QStringLiteral("ann@")));
        } else {
            EXPECT_TRUE(logged.empty()) << c.mode;
        }
    }
}

// Every way a session or a terminal ends the app (and Ctrl+C in it) takes
// the quit's one path: the end is announced once, so the listeners save, and
// the exit is clean, also when a second signal comes while the first is handled.
TEST_F(CrashReporterTest, TerminationSignalsAreACleanExit)
{
    struct Case {
        const char *name;
        std::vector<int> sent;
        bool duringFirst;
        const char *reason;
    };
    for (const Case &c : std::vector<Case>{
             {"SIGTERM", {SIGTERM}, false, "SIGTERM"},
             {"Ctrl+C", {SIGINT}, false, "SIGINT"},
             {"terminal closed", {SIGHUP}, false, "SIGHUP"},
             {"session stop: SIGTERM and SIGHUP at once", {SIGTERM, SIGHUP}, false, "SIGTERM"},
             {"SIGHUP while SIGTERM is handled", {SIGTERM, SIGHUP}, true, "SIGTERM"},
             {"Ctrl+C twice", {SIGINT, SIGINT}, true, "SIGINT"},
         }) {
        TempDir childDir;
        const auto outcome = runTerminatedChild(childDir.path(), c.sent, c.duringFirst);
        ASSERT_TRUE(outcome.exited) << c.name << ": signal " << outcome.signal;
        EXPECT_EQ(outcome.status, 0) << c.name;
        EXPECT_FALSE(childDir.exists(CrashReporter::markerFileName)) << c.name;
        EXPECT_FALSE(childDir.exists(CrashReporter::pendingFileName)) << c.name;
        EXPECT_EQ(childDir.read(QStringLiteral("about-to-quit")), QByteArray("saved\n"))
            << c.name << ": the application's end was announced once";
        const auto exits = entriesWithEvent(readLogEntries(QDir(childDir.path()).filePath(QStringLiteral("quorvanta.jsonl"))), "exit");
        ASSERT_EQ(exits.size(), 1u) << c.name;
        EXPECT_EQ(exits[0].fields->value("reason"), QString::fromLatin1(c.reason)) << c.name;
        EXPECT_TRUE(exits[0].fields->contains("uptime_s")) << c.name;
    }
    // The previous run (ended by SIGTERM in this test's folder) is not reported at the next launch.
    const auto outcome = runCrashChild(QStringLiteral("term"), dir.path());
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    nextLaunch();
    EXPECT_TRUE(reports().empty());
}

TEST_F(CrashReporterTest, CrashNotesAreNeverWrittenThroughALink)
{
    for (const char *mode : {"abort", "exception"}) {
        TempDir childDir;
        childDir.write(QStringLiteral("victim.txt"), "keep me\n");
        ASSERT_TRUE(QFile::link(childDir.filePath(QStringLiteral("victim.txt")),
                                childDir.filePath(CrashReporter::pendingFileName)));
        const auto outcome = runCrashChild(QString::fromLatin1(mode), childDir.path());
        ASSERT_TRUE(outcome.signalled) << mode;
        EXPECT_EQ(childDir.read(QStringLiteral("victim.txt")), QByteArray("keep me\n")) << mode;
    }
}

TEST_F(CrashReporterTest, TerminationSignalClosesTheSearchIndex)
{
    // The child keeps its support folder in the test's folder.
    const auto outcome = runCrashChild(QStringLiteral("term-index"), dir.path());
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 0);
    QStringList indexes;
    QDirIterator it(dir.path(), {QStringLiteral("search.sqlite*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        indexes.push_back(QFileInfo(it.next()).fileName());
    // Closed: its write-ahead log was folded into the file and removed.
    EXPECT_EQ(indexes, QStringList({QStringLiteral("search.sqlite")}));
}

TEST_F(CrashReporterTest, WithReportingOnTheExceptionBecomesAStoredEventWithoutSecrets)
{
    FakeReportServer server;
    server.answer({503}); // the crashing run cannot deliver: the event waits in the spool
    const auto outcome = runCrashChild(QStringLiteral("exception"), dir.path(), server.dsn());
    ASSERT_TRUE(outcome.signalled);
    EXPECT_TRUE(pending().startsWith(QStringLiteral("Uncaught exception std::runtime_error")));
    const auto launch = entriesWithEvent(readLogEntries(log->currentFilePath()), "launch");
    ASSERT_EQ(launch.size(), 1u);
    EXPECT_EQ(launch[0].fields->value("reporting"), QStringLiteral("true"));

    // The next launch's client sends what the crashed run stored.
    server.answer({200});
    ReportingClient::Options options;
    options.endpoint = ReportEndpoint::parse(server.dsn());
    options.appHangTracking = false;
    options.spoolDirectory = dir.filePath(QStringLiteral("reports"));
    ReportingClient client(options, clock);
    EXPECT_TRUE(await(client.upload()));
    QStringList messages = server.eventMessages();
    messages.removeDuplicates();
    ASSERT_TRUE(messages.contains(QStringLiteral("crash.crash.exception: boom with token=<redacted> for \u2026@example.com")))
        << messages.join('\n').toStdString();
    for (const auto &request : server.requests(FakeReportServer::storePath)) {
        EXPECT_FALSE(request.body.contains("hunter2"));
        EXPECT_FALSE(request.body.contains("ann@example.com"));
    }
}

TEST_F(CrashReporterTest, LaunchSendsTheTestReportOnlyWhenAskedAndReportingRuns)
{
    FakeReportServer server;
    {
        UserDefaults childSettings(dir.filePath(QStringLiteral("child-settings.conf")));
        childSettings.set(CrashReporter::testReportKey, true);
        childSettings.sync();
    }
    // Asked, but reporting does not run: nothing.
    ASSERT_TRUE(runCrashChild(QStringLiteral("term"), dir.path()).exited);
    EXPECT_TRUE(entriesWithEvent(readLogEntries(log->currentFilePath()), "reporting.test").empty());
    // Asked and running: the entry, delivered before the launch goes on.
    ASSERT_TRUE(runCrashChild(QStringLiteral("term"), dir.path(), server.dsn()).exited);
    EXPECT_EQ(entriesWithEvent(readLogEntries(log->currentFilePath()), "reporting.test").size(), 1u);
    EXPECT_EQ(server.eventMessages(), QStringList({"app.reporting.test"}));
}

