#include "Platform/FreedMemory.h"

#include "testkit/FakeClock.h"

#include <gtest/gtest.h>

using QuorvantaTest::FakeClock;

TEST(FreedMemory, TrimsAtMostOncePerIntervalAndAgainAfterTheClockWasSetBack)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    auto clock = std::make_shared<FakeClock>(start);
    FreedMemory freed(clock, std::chrono::minutes(15));

    const struct {
        QDateTime now;
        bool trims;
    } steps[] = {
        {start, true},                        // the first call
        {start.addSecs(5 * 60), false},       // after the next refresh
        {start.addSecs(15 * 60 - 1), false},  // a second short of the interval
        {start.addSecs(15 * 60), true},       // due
        {start.addSecs(16 * 60), false},
        {start.addSecs(-3600), true},         // the clock was set back: due rather than stuck
        {start.addSecs(-3600 + 60), false},
    };
    for (const auto &step : steps) {
        clock->set(step.now);
        EXPECT_EQ(freed.releaseIfDue(), step.trims) << step.now.toString(Qt::ISODate).toStdString();
    }
}
