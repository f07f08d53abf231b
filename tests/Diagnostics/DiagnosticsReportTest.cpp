/*
 * Checks the diagnostics report text and the files and log entries made from diagnostic payloads.
 * The fixture gives each case its own directory, log and settings store, and lines() splits a
 * report so that index 0 is the header, 1 the settings, 2 the log title and 3 onward the tail.
 * Cases change a setting or overwrite the log file, then ask for a new report and compare it by
 * index. The payload case builds its own log and has to flush it before reading the entries back.
 */
#include "ReportingTestSupport.h"

#include "Diagnostics/Diagnostics.h"
#include "Platform/DiagnosticPayload.h"
#include "Diagnostics/MetricsSubscriber.h"
#include "Support/AppInfo.h"
#include "Support/AppSettings.h"

using namespace QuorvantaTest;

namespace {

class DiagnosticsReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_unique<Log>(dir.filePath(QStringLiteral("logs")), 2000000, 5, std::make_shared<CapturingSystemSink>());
        AppSettings::registerDefaults(defaults);
    }
    QStringList lines(int n) { return Diagnostics::report(n, defaults, *log).split(QLatin1Char('\n')); }
    void writeLogFile(const QByteArray &bytes)
    {
        // Entries still pending go out before the truncation, so they cannot land among the given
        // bytes. The QFile closes at the end of the scope, which writes its buffer before a report
        // reads the file.
        log->flush();
        QFile file(log->currentFilePath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    // Must stay the first member: the initializer of defaults already asks dir for a path.
    // Destruction runs in reverse, so the directory also outlives the log and the settings.
    TempDir dir;
    std::unique_ptr<Log> log;
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
};

} // namespace

TEST_F(DiagnosticsReportTest, HeaderAndSettingsLineWithTheDefaults)
{
    const QStringList report = lines(300);
    EXPECT_EQ(report[0], QStringLiteral("Quorvanta ") + AppInfo::version() + " (" + AppInfo::build() +
                             QStringLiteral(") \u00b7 Linux ") + Log::osVersion() + QStringLiteral(" \u00b7 session ") +
                             Log::sessionID());
    EXPECT_EQ(report[1], QStringLiteral("settings: allCalendars=true kavriModel=kavri-mini4 leadTime=120.0 "
                                        "morningBrief=true skipDeclined=true slackConnected=false"));
    EXPECT_EQ(report[2], QStringLiteral("--- log (last 300 lines, JSON Lines) ---"));
}

TEST_F(DiagnosticsReportTest, LeadTimeIsLimitedAndSlackFollowsItsLabel)
{
    struct Case {
        qint64 minutes;
        const char *text;
    };
    // The setting holds minutes and the report shows seconds, held between 0 and 3600: 7 gives
    // 420.0, 90 would be 5400 and becomes 3600.0, and -5 becomes 0.0.
    for (const Case &c : std::vector<Case>{{90, "leadTime=3600.0"}, {-5, "leadTime=0.0"}, {0, "leadTime=0.0"}, {7, "leadTime=420.0"}}) {
        defaults.set(AppSettings::Key::alertLeadMinutes, c.minutes);
        EXPECT_TRUE(lines(1)[1].contains(QString::fromLatin1(c.text))) << c.minutes << " " << lines(1)[1].toStdString();
    }
    defaults.set(QStringLiteral("slack.accountLabel"), QStringLiteral("Ann @ Team"));
    defaults.set(AppSettings::Key::briefEnabled, false);
    EXPECT_TRUE(lines(1)[1].endsWith(QStringLiteral("morningBrief=false skipDeclined=true slackConnected=true")));

    // Nothing registered: Booleans read false, the lead time 0.
    UserDefaults bare(dir.filePath(QStringLiteral("bare.conf")));
    // The model name appears even here, so its fallback does not depend on registerDefaults as the
    // Booleans and the lead time do.
    EXPECT_EQ(Diagnostics::report(1, bare, *log).split('\n')[1],
              QStringLiteral("settings: allCalendars=false kavriModel=kavri-mini4 leadTime=0.0 morningBrief=false "
                             "skipDeclined=false slackConnected=false"));
}

TEST_F(DiagnosticsReportTest, TailTakesTheLastNonEmptyLines)
{
    QByteArray file;
    // An empty line follows entries 4, 8 and 12, so the file holds 15 lines of which 12 have text,
    // and it ends with two line feeds.
    for (int i = 1; i <= 12; ++i)
        file += "{\"n\":" + QByteArray::number(i) + "}\n" + (i % 4 == 0 ? "\n" : "");
    writeLogFile(file);
    QStringList all = lines(300);
    // Three heading lines, twelve entries and the empty piece that split() leaves after the last
    // line feed. Counting the blank lines would give more.
    EXPECT_EQ(all.size(), 3 + 12 + 1);
    EXPECT_EQ(all[3], QStringLiteral("{\"n\":1}"));
    EXPECT_EQ(all[14], QStringLiteral("{\"n\":12}"));
    EXPECT_EQ(all.last(), QString()); // the final line feed

    const QStringList last = lines(2);
    EXPECT_EQ(last.mid(3), QStringList({"{\"n\":11}", "{\"n\":12}", ""}));
}

TEST_F(DiagnosticsReportTest, ACutLineDoesNotLoseTheTail)
{
    // The second line stops after two bytes of a three-byte UTF-8 character. The decoder has to
    // put U+FFFD there and go on, or entry 3 would be lost with it.
    writeLogFile("{\"n\":1}\n{\"n\":2, \"cut\":\"\xe2\x82\n{\"n\":3}\n");
    const QStringList report = lines(300);
    ASSERT_EQ(report.size(), 3 + 3 + 1);
    EXPECT_EQ(report[3], QStringLiteral("{\"n\":1}"));
    EXPECT_TRUE(report[4].contains(QChar(0xfffd)));
    EXPECT_EQ(report[5], QStringLiteral("{\"n\":3}"));
}

TEST_F(DiagnosticsReportTest, MissingLogGivesAnEmptyTailAndAFreshEntryIsIncluded)
{
    // The title still names N, and an empty line ends the report.
    EXPECT_TRUE(Diagnostics::report(300, defaults, *log).endsWith(QStringLiteral("--- log (last 300 lines, JSON Lines) ---\n\n")));
    // No flush follows the write, so the report itself has to bring the entry into the file before
    // it reads the tail.
    log->write(Log::Level::info, Log::Category::app, QStringLiteral("just.before"));
    const QStringList report = lines(300);
    ASSERT_EQ(report.size(), 5);
    EXPECT_TRUE(report[3].contains(QStringLiteral("\"event\":\"just.before\"")));
}

TEST(MetricsSubscriber, StoresEachPayloadAndLogsItsCounts)
{
    TempDir dir;
    Log log(dir.path(), 2000000, 5, std::make_shared<CapturingSystemSink>());
    DiagnosticPayload withCrashes;
    withCrashes.timeStampEnd = QDateTime(QDate(2026, 3, 2), QTime(5, 25, 5, 123), Qt::UTC);
    withCrashes.json = "{\"crashDiagnostics\":[]}";
    withCrashes.crashes = QList<DiagnosticPayload::Crash>{{1, 11, QStringLiteral("Namespace SIGNAL")}, {std::nullopt, std::nullopt, std::nullopt}};
    withCrashes.hangs = 2;
    DiagnosticPayload plain;
    plain.timeStampEnd = QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC);
    plain.json = "{}";
    plain.cpuExceptions = 1;

    // Both payloads go in one call, yet each gets its own file, named by its end time with hyphens
    // in place of colons, and its own log entry.
    MetricsSubscriber::didReceive({withCrashes, plain}, dir.path(), log);
    log.flush();
    EXPECT_EQ(dir.read(QStringLiteral("metrickit-2026-03-02T05-25-05.123Z.json")), withCrashes.json);
    EXPECT_TRUE(dir.exists(QStringLiteral("metrickit-2026-03-03T00-00-00.000Z.json")));
    const auto entries = entriesWithEvent(readLogEntries(log.currentFilePath()), "metrickit.diagnostic");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, Log::Level::fault);
    EXPECT_EQ(entries[0].fields->value("crashes"), QStringLiteral("2"));
    EXPECT_EQ(entries[0].fields->value("hangs"), QStringLiteral("2"));
    // A crash without values still takes its place in the list: missing numbers print as 0, and
    // the final space is the separator before an absent reason.
    EXPECT_EQ(entries[0].fields->value("crash.reasons"), QStringLiteral("1/11 Namespace SIGNAL; 0/0 "));
    EXPECT_EQ(entries[1].fields->value("crashes"), QStringLiteral("0"));
    EXPECT_EQ(entries[1].fields->value("cpu"), QStringLiteral("1"));
    EXPECT_FALSE(entries[1].fields->contains("crash.reasons"));
}
