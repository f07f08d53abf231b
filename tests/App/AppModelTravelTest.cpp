/*
 * Drives the app model's travel checks through a recording builder that leaves each check open
 * until the test finishes it by index. The tests publish lists for today or show another day,
 * answer the checks in a chosen order, and compare the stored warnings, the number of checks and
 * the log. Indexes follow the order in which checks started, so one extra or absent check shifts
 * every later finish call. The last test puts a real planner in the recorder's place, with fake
 * geocoding and the test clock.
 */
#include "AppModelSearchPeer.h"

#include "Services/Places/Nominatim.h"
#include "Services/Places/PlaceResolver.h"
#include "Services/Places/TravelPlanner.h"
#include "Support/DayKey.h"

#include "testkit/FakeDriveTimes.h"
#include "testkit/FakeLocalSearch.h"
#include "testkit/FakeNominatimServer.h"

#include <cmath>
#include <numbers>

using namespace AppTest;
using namespace std::chrono_literals;

namespace {

const QString alpha = QStringLiteral("Alpha Office");
const QString beta = QStringLiteral("Beta Office");
const QString gamma = QStringLiteral("Gamma Office");

// The defaults fit the lists from day(): the first meeting ends at 11:00 and the second starts at
// 11:10, so a 20-minute drive meets a 10-minute gap.
TravelWarning warning(const QString &from, int travel = 20, int gap = 10)
{
    return TravelWarning{from, travel, gap, false};
}

class Travel : public OrchestrationTest {
protected:
    AppModel::Dependencies deps() override
    {
        AppModel::Dependencies d = OrchestrationTest::deps();
        // Answers from otherDays by the day key of the range's start in the test zone; the other
        // arguments play no part. A day without an entry yields an empty list.
        d.dayFetcher = [this](QDateTime from, QDateTime, std::optional<QString>, Async::CancelToken) {
            return fetchDay(otherDays.value(DayKey::of(from, zone)));
        };
        return d;
    }
    // Takes the list by value so that the coroutine owns what it returns; it finishes without
    // awaiting anything.
    static QCoro::Task<CalendarFetch> fetchDay(std::vector<Meeting> meetings)
    {
        co_return CalendarFetch{std::move(meetings), {}, false};
    }

    // Two in-person meetings ten minutes apart at two places, then an online one.
    static std::vector<Meeting> day(int dayOfMonth, const QString &prefix)
    {
        return {meeting(prefix + "1", kst(3, dayOfMonth, 10), 60, alpha),
                meeting(prefix + "2", kst(3, dayOfMonth, 11, 10), 50, beta),
                meeting(prefix + "3", kst(3, dayOfMonth, 14), 30, QStringLiteral("https://meet.google.com/abc"))};
    }
    void publish(std::vector<Meeting> meetings) { AppModelSearchPeer::setMeetings(*model, std::move(meetings)); }
    // A failed assertion here only returns from this helper, so the calling test carries on.
    // Draining the events afterwards lets queued work run before a test counts the checks.
    void showTomorrow()
    {
        model->showDay(1);
        ASSERT_TRUE(spinUntil([&] { return !model->isLoadingDay(); }));
        drainEvents();
    }

    // Keyed like 2026-03-03. An entry must be in place before its day is shown; replacing it later
    // makes a reload return a different list.
    QHash<QString, std::vector<Meeting>> otherDays;
};

TEST_F(Travel, OnlyWhatMovesALegStartsACheck)
{
    auto &model = makeSignedIn();
    publish(day(2, "a"));
    ASSERT_EQ(travel.calls.size(), 1u);
    EXPECT_EQ(travel.calls[0].meetings, day(2, "a"));
    travel.finish(0, {{"primary|a2", warning("a1")}});
    EXPECT_EQ(model.travelWarnings(), (QMap<QString, TravelWarning>{{"primary|a2", warning("a1")}}));
    const auto checked = logged("travel.checked");
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].cat, Log::Category::places);
    EXPECT_EQ(field(checked[0], "legs"), "1");
    EXPECT_EQ(field(checked[0], "warnings"), "1");

    // Titles, descriptions and attendees do not move a leg: no check, the old warning stays.
    auto renamed = day(2, "a");
    renamed[0].title = "Renamed";
    renamed[1].details = "New agenda";
    renamed[1].attendees = {Attendee{"kim@partner.test"}};
    publish(renamed);
    EXPECT_EQ(travel.calls.size(), 1u);
    EXPECT_EQ(model.travelWarnings().value("primary|a2").fromTitle, "a1");

    // Each field of the signature does.
    const std::vector<std::function<void(std::vector<Meeting> &)>> changes{
        [](auto &m) { m[1].location = gamma; },
        [](auto &m) { m[1].start = m[1].start.addSecs(300); },
        [](auto &m) { m[0].end = m[0].end.addSecs(-300); },
        [](auto &m) { m[2].selfResponse = "declined"; },
    };
    // Starts at one for the check already made. Each change is applied to a fresh copy and then
    // undone, and both publishes must start a check, so four changes end at 1 + 4 * 2 = 9. The
    // declined meeting is the online one: it has no leg, yet its response still counts.
    size_t calls = 1;
    for (const auto &change : changes) {
        auto changed = renamed;
        change(changed);
        publish(changed);
        EXPECT_EQ(travel.calls.size(), ++calls);
        publish(renamed);
        EXPECT_EQ(travel.calls.size(), ++calls);
    }
}

TEST_F(Travel, ANewCheckOfTheSameDayCancelsTheRunningOne)
{
    auto &model = makeSignedIn();
    publish(day(2, "a"));
    auto moved = day(2, "a");
    moved[1].start = moved[1].start.addSecs(600);
    publish(moved);
    ASSERT_EQ(travel.calls.size(), 2u);

    // Until the newer result arrives, the list's earlier warnings stay; the older check's result is refused.
    travel.finish(0, {{"primary|a2", warning("old")}});
    EXPECT_TRUE(model.travelWarnings().isEmpty());
    // The second meeting now starts at 11:20, 20 minutes after the first ends. Only this accepted
    // result is logged; the refused one leaves no entry.
    travel.finish(1, {{"primary|a2", warning("a1", 20, 20)}});
    EXPECT_EQ(model.travelWarnings(), (QMap<QString, TravelWarning>{{"primary|a2", warning("a1", 20, 20)}}));
    EXPECT_EQ(logged("travel.checked").size(), 1u);
}

TEST_F(Travel, AListWithoutLegsDropsItsWarningsAtOnce)
{
    auto &model = makeSignedIn();
    publish(day(2, "a"));
    travel.finish(0, {{"primary|a2", warning("a1")}});
    ASSERT_EQ(model.travelWarnings().size(), 1);

    auto online = day(2, "a");
    // With the second place gone no leg is left, so the warning must vanish without a new check
    // whose answer could clear it.
    online[1].location = QStringLiteral("https://zoom.us/j/1");
    publish(online);
    EXPECT_EQ(travel.calls.size(), 1u);
    EXPECT_TRUE(model.travelWarnings().isEmpty());

    // An empty list after an empty one changes nothing.
    publish({});
    int changes = 0;
    // Connected only after the first empty publish, so the counter sees nothing but the repeated
    // one.
    QObject::connect(&model, &AppModel::travelWarningsChanged, [&] { ++changes; });
    publish({});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(travel.calls.size(), 1u);
}

TEST_F(Travel, TodayAndTheShownDayLiveSideBySide)
{
    auto &model = makeSignedIn();
    otherDays.insert("2026-03-03", day(3, "b"));
    publish(day(2, "a"));
    showTomorrow();
    ASSERT_EQ(travel.calls.size(), 2u);
    EXPECT_EQ(travel.calls[1].meetings, day(3, "b"));

    // Today's check kept running while the other day was shown.
    travel.finish(0, {{"primary|a2", warning("a1")}});
    travel.finish(1, {{"primary|b2", warning("b1")}});
    EXPECT_EQ(model.travelWarnings().keys(), (QStringList{"primary|a2", "primary|b2"}));

    // Back to today: the other day's warnings go, today's stay.
    model.showDay(0);
    EXPECT_EQ(model.travelWarnings().keys(), QStringList{"primary|a2"});

    // Leaving the other day while its check runs cancels that check.
    otherDays.insert("2026-03-03", day(3, "c"));
    // Passing true loads the day again although it is cached, which gives calls 2 and 3. The total
    // of four also shows that going back to today started no check.
    model.showDay(1, true);
    ASSERT_TRUE(spinUntil([&] { return !model.isLoadingDay(); }));
    drainEvents();
    // The cached list shows first, then the reloaded one.
    ASSERT_EQ(travel.calls.size(), 4u);
    EXPECT_EQ(travel.calls[3].meetings, day(3, "c"));
    model.showDay(0);
    travel.finish(3, {{"primary|c2", warning("c1")}});
    EXPECT_EQ(model.travelWarnings().keys(), QStringList{"primary|a2"});
}

TEST_F(Travel, ChecksOfOtherDaysAreCancelledByANewDaysCheck)
{
    auto &model = makeSignedIn();
    otherDays.insert("2026-03-03", day(3, "b"));
    otherDays.insert("2026-03-04", day(4, "c"));
    showTomorrow();
    // Nothing was published for today, so call 0 belongs to 3 March and call 1 to 4 March. Moving
    // on must make the late answer to call 0 count for nothing.
    model.showDay(2);
    ASSERT_TRUE(spinUntil([&] { return !model.isLoadingDay(); }));
    drainEvents();
    ASSERT_EQ(travel.calls.size(), 2u);
    travel.finish(0, {{"primary|b2", warning("b1")}});
    travel.finish(1, {{"primary|c2", warning("c1")}});
    EXPECT_EQ(model.travelWarnings().keys(), QStringList{"primary|c2"});
}

TEST_F(Travel, AnAccountChangeADayChangeOrAResetStoresNothingFromTheOldRun)
{
    auto &model = makeSignedIn();
    publish(day(2, "a"));
    model.publishGoogleAccount(true, QStringLiteral("other@quorvanta.test"), {});
    travel.finish(0, {{"primary|a2", warning("a1")}});
    EXPECT_TRUE(model.travelWarnings().isEmpty());

    auto moved = day(2, "a");
    // A shifted start is one of the changes that start a check, so there is a new run for the
    // clock to overtake when it passes midnight.
    moved[1].start = moved[1].start.addSecs(60);
    publish(moved);
    clock->set(kst(3, 3, 0, 0, 1));
    travel.finish(1, {{"primary|a2", warning("a1")}});
    EXPECT_TRUE(model.travelWarnings().isEmpty());

    clock->set(kst(3, 2, 10));
    publish(day(2, "a"));
    // Cancelling refuses the answer still to come, while forgetting drops what is already stored.
    // The empty log at the end covers all three abandoned runs.
    AppModelSearchPeer::cancelTravelChecks(model);
    AppModelSearchPeer::forgetTravelWarnings(model);
    travel.finish(2, {{"primary|a2", warning("a1")}});
    EXPECT_TRUE(model.travelWarnings().isEmpty());
    EXPECT_TRUE(logged("travel.checked").empty());
}

// The app's own planner behind the model, with the places found by the fake geocoder.
TEST_F(Travel, RealPlannerWarnsWhenTheDriveDoesNotFit)
{
    FakeNominatimServer nominatim;
    // 4,990 m apart: an estimated drive of 13 minutes does not fit a 10-minute gap.
    nominatim.setPlace(alpha, 37.5, 127.0);
    // Both places share a longitude, so the distance runs along a meridian: 4990 m divided by the
    // earth's radius is an angle in radians, about 0.0449 degrees of latitude.
    nominatim.setPlace(beta, 37.5 + 4990 / 6371008.8 * 180.0 / std::numbers::pi, 127.0);
    auto planner = std::make_shared<TravelPlanner>(
        std::make_shared<PlaceResolver>(std::make_shared<Nominatim>(nominatim.baseUrl(), clock),
                                        std::make_shared<FakeLocalSearch>(), clock),
        std::make_shared<FakeDriveTimes>(), clock);
    auto d = deps();
    // Capturing the shared pointer by value keeps the planner alive as long as the model holds
    // this builder. It must be set before the model is built from these dependencies.
    d.travelBuilder = [planner](std::vector<Meeting> meetings) { return planner->warnings(std::move(meetings)); };
    model = std::make_unique<AppModel>(d);
    model->publishGoogleAccount(true, me, {});

    publish(day(2, "a"));
    // Time moves only when the test advances the clock, so a pending sleep is stepped on by 500
    // ms; otherwise the event loop spins until a warning or a new sleep appears. The turn limit
    // ends the loop if no warning comes, and the comparison below then fails.
    for (int turn = 0; turn < 200 && model->travelWarnings().isEmpty(); ++turn) {
        if (clock->pendingSleeps() > 0)
            clock->advance(500ms);
        else
            spinUntil([&] { return !model->travelWarnings().isEmpty() || clock->pendingSleeps() > 0; }, 2s);
    }
    EXPECT_EQ(model->travelWarnings(),
              (QMap<QString, TravelWarning>{{"primary|a2", TravelWarning{"a1", 13, 10, true}}}));
}

} // namespace
