// The tick wakes when something it does is due rather than every few
// seconds; what it does stays the same.

#include "AppModelPrepFixture.h"

#include "testkit/AppModelViewPeer.h"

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
    EXPECT_EQ(model->nextTickDue(kst(3, 2, 10, 5, 40)), kst(3, 2, 10, 5, 40))
        << "inside the window and not yet prepared: at once";
}

class DueAtOnce : public PrepModelTest {
protected:
    // Started signed in at `at` with the day's events, the first refresh ended.
    AppModel &startedAt(const QDateTime &at, const QJsonArray &events)
    {
        clock->set(at);
        google.setEvents("primary", events);
        account->signedIn = true;
        account->address = me;
        model = std::make_unique<AppModel>(prepDeps());
        model->start();
        EXPECT_TRUE(spinUntil([&] { return model->lastRefresh().has_value(); }));
        settle();
        return *model;
    }
};

TEST_F(DueAtOnce, AutomaticPrepMadeDueByAnEventStartsWithinATick)
{
    struct Case {
        const char *name;
        // Each case its own meeting: a note made in one is not found cached by the next.
        QString eventID;
        bool aiAtStart;
        std::vector<Outcome> outcomes;
        // Brings the prep note due, 30 s after the start at 10:04:30.
        std::function<void(AppModel &)> event;
        // The event's work, seen once it has run.
        std::function<bool()> done;
    };
    QString id;
    const Case cases[] = {
        // The meeting's window opened at 10:05:00 while the AI service was away.
        {"the AI service becomes available inside the window", "window", false, {},
         [this](AppModel &m) {
             ai->client = true;
             AppModelViewPeer::setHasKavriKey(m, true);
         },
         [this, &id] { return stateOf(id).has_value(); }},
        // Prepared at the start, offline; its retry is booked for two minutes later.
        {"the network returns with an offline retry pending", "retry", true, {{std::nullopt, offline()}},
         [this](AppModel &) {
             networkLine->set(true);
             networkLine->set(false);
             networkLine->set(true);
         },
         [this] { return !events("auto.retry").empty(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ai->client = c.aiAtStart;
        outcomes = c.outcomes;
        id = QStringLiteral("primary|") + c.eventID;
        // The meeting at 10:20 has its window from 10:05:00: the start is
        // inside it for the case that starts with the AI service, else before it.
        const QDateTime start = c.aiAtStart ? kst(3, 2, 10, 5, 10) : kst(3, 2, 10, 4, 30);
        auto &m = startedAt(start, QJsonArray{event(c.eventID, kst(3, 2, 10, 20))});
        settlePrep(id);
        clock->advance(std::chrono::seconds(60 - start.time().second() + 20)); // 20 s past the next minute
        ASSERT_FALSE(c.done());
        c.event(m);
        drainEvents();
        clock->advance(5s);
        settlePrep(id);
        EXPECT_TRUE(c.done()) << "not within 5 s of the event";
        model.reset();
    }
}

} // namespace
