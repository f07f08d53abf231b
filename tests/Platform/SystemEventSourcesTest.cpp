/*
 * Checks the sources that report a new day, a changed time zone and a changed clock. The midnight
 * source is only asked how long to wait from a given time. The other two are started with a
 * callback that counts reports, and the event loop is then run so that events can reach it.
 * Silence is tested as well as reporting.
 */
#include "Platform/LocaltimeZoneChangeSource.h"
#include "Platform/MidnightDayChangeSource.h"
#include "Platform/TimerfdClockChangeSource.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"
#include "testkit/TestEnvironment.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace QuorvantaTest;

namespace {

// Pins the process's local zone for the life of the object.
class LocalZone {
public:
    // m_env is built before the body runs, so tzset() already reads the pinned TZ.
    explicit LocalZone(const char *zone) : m_env("TZ", zone) { ::tzset(); }
    ~LocalZone() { ::tzset(); }

private:
    ScopedEnv m_env;
};

TEST(MidnightDayChangeSource, ChecksAtTheNextLocalMidnightAtLeastHourly)
{
    struct Case {
        const char *zone;
        QDateTime localNow;
        qint64 expectedMs;
    };
    const QTimeZone seoul("Asia/Seoul");
    const QTimeZone newYork("America/New_York");
    // The waits land 500 ms past midnight, within 1 second and 1 hour: 23:59 leaves 60000 ms and
    // gives 60500, 10:00 is cut to 3600000, and 100 ms before midnight would give 600 but is
    // raised to 1000.
    const std::vector<Case> cases{
        {"Asia/Seoul", QDateTime(QDate(2026, 3, 2), QTime(23, 59), seoul), 60500},
        {"Asia/Seoul", QDateTime(QDate(2026, 3, 2), QTime(10, 0), seoul), 3600000},
        {"Asia/Seoul", QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59, 900), seoul), 1000},
        // The night before the clocks go forward still ends at midnight.
        {"America/New_York", QDateTime(QDate(2026, 3, 7), QTime(23, 30), newYork), 1800500},
    };
    for (const auto &c : cases) {
        LocalZone zone(c.zone);
        EXPECT_EQ(MidnightDayChangeSource::nextCheckIn(c.localNow), c.expectedMs) << c.localNow.toString(Qt::ISODate).toStdString();
    }
}

TEST(LocaltimeZoneChangeSource, ReportsAChangedZoneOnly)
{
    TempDir dir;
    const QString link = dir.filePath("localtime");
    ASSERT_TRUE(QFile::link("/usr/share/zoneinfo/Asia/Seoul", link));
    LocaltimeZoneChangeSource source(link);
    int reports = 0;
    source.start([&] { ++reports; });

    // Another file in the folder is not a zone change.
    dir.write("adjtime", "0.0 0 0.0\n");
    // The condition never holds, so this spins for the full 300 ms and gives a false report time
    // to arrive.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(reports, 0);

    // Replaced the way the system tools do it: a new link renamed over the old one.
    const QString staged = dir.filePath("localtime.new");
    ASSERT_TRUE(QFile::link("/usr/share/zoneinfo/America/New_York", staged));
    ASSERT_EQ(::rename(staged.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    EXPECT_TRUE(spinUntil([&] { return reports == 1; }));
    // Keeps spinning after the first report to catch a second one for the same rename.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(reports, 1);
}

TEST(TimerfdClockChangeSource, ArmsWithoutComplaint)
{
    CapturedLog log;
    TimerfdClockChangeSource source;
    int reports = 0;
    source.start([&] { ++reports; });
    drainEvents();
    // The comma operator runs flushed() first and drops its result, so the search comes after the
    // flush.
    EXPECT_TRUE((log.flushed(), log.withEvent("clock_change.unavailable")).empty());
    EXPECT_EQ(reports, 0);
}

} // namespace
