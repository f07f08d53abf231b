// The tick wakes when something it does is due rather than every few
// seconds; what it does stays the same.

#include "AppModelFixture.h"

using namespace AppTest;
using namespace std::chrono_literals;

namespace {

class TickWake : public AppModelTest {
protected:
    AppModel::Dependencies deps() override
    {
        AppModel::Dependencies d = AppModelTest::deps();
        d.timeZone = [this] {
            ++zoneReads;
            return zone;
        };
        return d;
    }

    // Started signed out, at rest.
    AppModel &startAt(const QDateTime &at)
    {
        clock->set(at);
        make().start();
        drainEvents();
        return *model;
    }

    int zoneReads = 0;
};

TEST_F(TickWake, AtRestItWakesAtEachMinuteWhereTheViewsClockMoves)
{
    auto &model = startAt(kst(3, 2, 10, 0, 20));
    std::vector<QDateTime> published;
    QObject::connect(&model, &AppModel::nowChanged, [&] { published.push_back(model.now()); });
    const int checks = alerts->checks;

    clock->advance(10min);

    std::vector<QDateTime> minutes;
    for (int minute = 1; minute <= 10; ++minute)
        minutes.push_back(kst(3, 2, 10, minute));
    EXPECT_EQ(published, minutes) << "the views' clock moves at each minute boundary, on it";
    EXPECT_EQ(alerts->checks - checks, 10) << "one tick a minute, not one every 5 s";
    EXPECT_EQ(alerts->lastCheckedAt, kst(3, 2, 10, 10));
    EXPECT_EQ(model.tickWakeAt(), kst(3, 2, 10, 11));
    EXPECT_EQ(zoneReads, 1) << "the zone is read once, not at every tick";
}

TEST_F(TickWake, ItWakesWhenTheAlertsSaySomethingIsDue)
{
    auto &model = startAt(kst(3, 2, 10, 0, 20));
    alerts->nextDue = kst(3, 2, 10, 0, 42).addMSecs(500);
    ASSERT_TRUE(alerts->scheduleChanged) << "the model hears of a snooze";
    alerts->scheduleChanged();
    drainEvents();
    EXPECT_EQ(model.tickWakeAt(), *alerts->nextDue);
    const int checks = alerts->checks;
    clock->advance(23s);
    EXPECT_EQ(alerts->checks, checks + 1);
    EXPECT_EQ(alerts->lastCheckedAt, kst(3, 2, 10, 0, 42).addMSecs(500)) << "on time, not up to 5 s late";

    // Something due that a tick left waiting (an alert while the screen is
    // locked) is looked at again 5 s after that tick.
    alerts->nextDue = kst(3, 2, 10, 0, 40);
    alerts->scheduleChanged();
    drainEvents();
    EXPECT_EQ(model.tickWakeAt(), kst(3, 2, 10, 0, 47).addMSecs(500));
    clock->advance(5s);
    EXPECT_EQ(alerts->lastCheckedAt, kst(3, 2, 10, 0, 47).addMSecs(500));
}

TEST_F(TickWake, ANewDayIsSeenAtMidnight)
{
    auto &model = startAt(kst(3, 2, 23, 59, 50));
    EXPECT_EQ(model.currentDay(), kst(3, 2, 0));
    clock->advance(15s);
    EXPECT_EQ(alerts->lastCheckedAt, kst(3, 3, 0));
    EXPECT_EQ(model.currentDay(), kst(3, 3, 0));
    EXPECT_EQ(model.now(), kst(3, 3, 0));
}

TEST_F(TickWake, TheZoneIsReadAgainWhenTheMachinesZoneChanges)
{
    // 10:00 in Seoul is 20:00 of the day before in New York.
    auto &model = startAt(kst(3, 2, 10));
    EXPECT_EQ(zoneReads, 1);
    zone = QTimeZone("America/New_York");
    model.tick();
    EXPECT_EQ(model.currentDay(), kst(3, 2, 0)) << "no lookup per use";
    EXPECT_EQ(zoneReads, 1);

    zoneChange->fire();
    drainEvents();
    EXPECT_EQ(zoneReads, 2);
    const QDateTime newYorkDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0), zone).toUTC();
    EXPECT_EQ(model.currentDay(), newYorkDay) << "the tick after the change cuts days in the new zone";
    EXPECT_EQ(model.timeZone(), zone);
    // Its next midnight is New York's.
    EXPECT_EQ(model.nextTickDue(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 30), zone).toUTC()), newYorkDay.addDays(1));
}

TEST_F(TickWake, AClockChangeOrAWakeFromSleepTicksAtOnce)
{
    auto &model = startAt(kst(3, 2, 10, 0, 20));
    for (const auto &event : std::vector<std::function<void()>>{[&] { clockChange->fire(); }, [&] { wake->fire(); },
                                                                [&] { dayChange->fire(); }}) {
        // The wall clock jumped past midnight under the armed wake.
        const QDateTime next = model.currentDay().addDays(1);
        clock->set(next.addSecs(30));
        const int checks = alerts->checks;
        event();
        drainEvents();
        EXPECT_EQ(alerts->checks, checks + 1);
        EXPECT_EQ(model.currentDay(), next);
    }
}

TEST_F(TickWake, AutomaticPrepWakesAsAMeetingEntersItsWindow)
{
    // A meeting at 10:20:30 has its automatic prep note made from 10:05:30.
    google.setEvents("primary", QJsonArray{event("odd", kst(3, 2, 10, 20, 30))});
    ai->client = true;
    account->signedIn = true;
    account->address = me;
    clock->set(kst(3, 2, 10, 4, 10));
    make().start();
    ASSERT_TRUE(spinUntil([&] { return model->lastRefresh().has_value(); }));
    settle();
    ASSERT_TRUE(model->hasKavriKey());
    EXPECT_EQ(model->nextTickDue(kst(3, 2, 10, 5, 10)), kst(3, 2, 10, 5, 30));
    EXPECT_EQ(model->nextTickDue(kst(3, 2, 10, 5, 40)), kst(3, 2, 10, 6)) << "past it: the next minute";
}

} // namespace
