/*
 * Checks how a day's meetings become travel warnings. `legs` pairs meetings that follow each other
 * at different places, and `warnings` resolves both ends of a leg, takes a driving time or an
 * estimate, and reports the leg when the gap is less than that time plus five minutes. The result
 * is a map keyed by the id of the meeting travelled to. Places are cached in the resolver and
 * routes in the planner, so a test that changes either needs new objects or it sees the old
 * answer.
 */
#include "Services/Places/TravelPlanner.h"

#include "PlacesTestSupport.h"

#include "testkit/FakeClock.h"
#include "testkit/FakeDriveTimes.h"
#include "testkit/FakeLocalSearch.h"
#include "testkit/FakeNominatimServer.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using PlacesTest::settle;
using QuorvantaTest::FakeClock;
using QuorvantaTest::FakeDriveTimes;
using QuorvantaTest::FakeLocalSearch;
using QuorvantaTest::FakeNominatimServer;

namespace {

const QDate day(2026, 3, 2);

QDateTime at(int hour, int minute, int second = 0) { return QDateTime(day, QTime(hour, minute, second), Qt::UTC); }

Meeting meeting(const QString &id, QDateTime start, QDateTime end, std::optional<QString> location)
{
    Meeting m;
    m.id = id;
    m.title = QStringLiteral("Title ") + id;
    m.start = std::move(start);
    m.end = std::move(end);
    m.location = std::move(location);
    return m;
}

struct LegView {
    QString from;
    QString to;
    int gap;
    bool operator==(const LegView &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `LegView`; without it a failure would print raw bytes.
void PrintTo(const LegView &leg, std::ostream *os) { *os << leg.from.toStdString() << "->" << leg.to.toStdString() << " " << leg.gap; }

std::vector<LegView> view(const std::vector<TravelPlanner::Leg> &legs)
{
    std::vector<LegView> out;
    for (const auto &leg : legs)
        out.push_back({leg.from.id, leg.to.id, leg.gapMinutes});
    return out;
}

// Latin names go to the local search first, so a test that places them there needs no Nominatim
// request.
const QString P1 = QStringLiteral("Alpha Office");
const QString P2 = QStringLiteral("Beta Office");
const QString P3 = QStringLiteral("Gamma Office");

// The input is out of order: legs are formed from the meetings sorted by start. B has no place to
// travel to and is skipped, so the gap runs from the end of A at 11:00 to the start of C at 11:30.
TEST(TravelLegs, AnOnlineMeetingInBetweenDoesNotBreakThePair)
{
    const std::vector<Meeting> meetings{
        meeting("C", at(11, 30), at(12, 0), P2),
        meeting("A", at(10, 0), at(11, 0), P1),
        meeting("B", at(11, 0), at(11, 30), QStringLiteral("Zoom")),
    };
    const auto legs = TravelPlanner::legs(meetings);
    EXPECT_EQ(view(legs), (std::vector<LegView>{{"A", "C", 30}}));
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].fromPlace, P1);
    EXPECT_EQ(legs[0].toPlace, P2);
    EXPECT_EQ(legs[0].from, meetings[1]);
    // Equal inputs give equal legs.
    EXPECT_EQ(TravelPlanner::legs(meetings), legs);
}

TEST(TravelLegs, Cases)
{
    // Were D counted, the case below would give A to D with 0 minutes and D to C with 10 instead
    // of A to C with 40. E would span the whole day and overlap everything.
    Meeting declined = meeting("D", at(11, 0), at(11, 30), P2);
    declined.selfResponse = QStringLiteral("declined");
    Meeting allDay = meeting("E", at(0, 0), at(23, 59), P3);
    allDay.isAllDay = true;
    Meeting accepted = meeting("F", at(11, 0), at(11, 30), P2);
    accepted.selfResponse = QStringLiteral("accepted");

    // A leg starts at the anchor, the meeting with the latest end so far. In the first case B
    // starts at 10:30, before A ends, and is over by 11:00, so A stays the anchor and C at 12:15
    // is 15 minutes away. Gaps are cut to whole minutes: 9:00 to 11:59:59 is 10,799 s, or 179
    // minutes. A gap of 0 still makes a leg, one of 180 none.
    const struct {
        const char *name;
        std::vector<Meeting> meetings;
        std::vector<LegView> expected;
    } cases[] = {
        {"an overlapping meeting forms no leg and the longer anchor stays",
         {meeting("A", at(10, 0), at(12, 0), P1), meeting("B", at(10, 30), at(11, 0), P2),
          meeting("C", at(12, 15), at(13, 0), P3)},
         {{"A", "C", 15}}},
        {"places differing in letter case form no leg",
         {meeting("A", at(10, 0), at(11, 0), P1), meeting("B", at(11, 10), at(12, 0), P1.toUpper())},
         {}},
        {"the same place moves the anchor on",
         {meeting("A", at(9, 0), at(10, 0), P1), meeting("B", at(10, 0), at(11, 0), P1),
          meeting("C", at(11, 20), at(12, 0), P2)},
         {{"B", "C", 20}}},
        {"179 minutes 59 seconds is a leg",
         {meeting("A", at(8, 0), at(9, 0), P1), meeting("B", at(11, 59, 59), at(12, 30), P2)},
         {{"A", "B", 179}}},
        {"180 minutes is none",
         {meeting("A", at(8, 0), at(9, 0), P1), meeting("B", at(12, 0), at(12, 30), P2)},
         {}},
        {"all-day and declined meetings are ignored",
         {meeting("A", at(10, 0), at(11, 0), P1), declined, allDay, meeting("C", at(11, 40), at(12, 0), P3)},
         {{"A", "C", 40}}},
        {"any other response counts",
         {meeting("A", at(10, 0), at(11, 0), P1), accepted},
         {{"A", "F", 0}}},
        {"equal starts keep their input order",
         {meeting("A", at(10, 0), at(10, 30), P1), meeting("B", at(10, 0), at(11, 0), P2),
          meeting("C", at(11, 5), at(12, 0), P3)},
         {{"B", "C", 5}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(view(TravelPlanner::legs(c.meetings)), c.expected) << c.name;
}

class TravelWarnings : public ::testing::Test {
protected:
    FakeNominatimServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeLocalSearch> local = std::make_shared<FakeLocalSearch>();
    std::shared_ptr<FakeDriveTimes> drive = std::make_shared<FakeDriveTimes>();
    std::shared_ptr<PlaceResolver> resolver =
        std::make_shared<PlaceResolver>(std::make_shared<Nominatim>(server.baseUrl(), clock), local, clock);
    TravelPlanner planner{resolver, drive, clock};

    // Meeting A at P1 until 10:00, meeting B at P2 after a gap of `gap` minutes.
    static std::vector<Meeting> pair(int gap)
    {
        return {meeting("A", at(9, 0), at(10, 0), P1), meeting("B", at(10, 0).addSecs(gap * 60), at(12, 0), P2)};
    }
    void place(const QString &name, const Coordinate &where) { local->places.insert(name, where); }
    std::map<QString, TravelWarning> warnings(const std::vector<Meeting> &meetings)
    {
        return settle(planner.warnings(meetings), *clock);
    }
};

// The gap must cover the travel time plus 5 minutes: a 20-minute drive warns at 24 and not at 25.
// Inside the box the larger of driving time and estimate counts, so 8 minutes become 13 and a gap
// of 17 is short of 18. Outside it the driving time stands even below the estimate. 481 s round up
// to 9 minutes, which need 14. The last field of a warning is true when the estimate was used.
TEST_F(TravelWarnings, DrivingTimeAndEstimate)
{
    const Coordinate inside = PlacesTest::seoul;
    const Coordinate outside = PlacesTest::sanFrancisco;
    // 4,990 m apart: the estimate is ⌈4990 × 1.3 / 500⌉ = 13 minutes.
    const struct {
        const char *name;
        Coordinate from;
        std::optional<double> driveSeconds;
        int gap;
        std::optional<TravelWarning> expected;
    } cases[] = {
        {"inside the box, driving time above the estimate", inside, 20 * 60.0, 24,
         TravelWarning{QStringLiteral("Title A"), 20, 24, false}},
        {"inside the box, enough gap", inside, 20 * 60.0, 25, std::nullopt},
        {"inside the box, driving time below the estimate", inside, 8 * 60.0, 17,
         TravelWarning{QStringLiteral("Title A"), 13, 17, true}},
        {"outside the box, the driving time counts", outside, 8 * 60.0, 12,
         TravelWarning{QStringLiteral("Title A"), 8, 12, false}},
        {"outside the box, enough gap", outside, 8 * 60.0, 13, std::nullopt},
        {"seconds round up", outside, 8 * 60.0 + 1, 13, TravelWarning{QStringLiteral("Title A"), 9, 13, false}},
        {"no driving time", outside, std::nullopt, 10, TravelWarning{QStringLiteral("Title A"), 13, 10, true}},
    };
    for (const auto &c : cases) {
        // The first three cases share both ends, so a planner kept across them would answer the
        // third with the cached 20-minute route.
        TravelPlanner fresh(resolver, drive, clock);
        local->places.clear();
        place(P1, c.from);
        place(P2, PlacesTest::northOf(c.from, 4990));
        drive->seconds = c.driveSeconds;
        const auto found = settle(fresh.warnings(pair(c.gap)), *clock);
        if (c.expected) {
            ASSERT_EQ(found.size(), 1u) << c.name;
            EXPECT_EQ(found.begin()->first, QStringLiteral("B")) << c.name;
            EXPECT_EQ(found.begin()->second, *c.expected) << c.name;
        } else {
            EXPECT_TRUE(found.empty()) << c.name;
        }
        // Resolved places stay cached in the shared resolver: move them on for the next case.
        resolver = std::make_shared<PlaceResolver>(std::make_shared<Nominatim>(server.baseUrl(), clock), local, clock);
    }
}

// 299.9 m counts as no travel, and this is decided before a route is asked for. The estimate alone
// would be ⌈299.9 × 1.3 / 500⌉ = 1 minute and would warn at a gap of 0.
TEST_F(TravelWarnings, NearbyPlacesNeedNoTravel)
{
    place(P1, PlacesTest::seoul);
    place(P2, PlacesTest::northOf(PlacesTest::seoul, 299.9));
    EXPECT_TRUE(warnings(pair(0)).empty());
    EXPECT_EQ(drive->asked, 0);
}

// P2 is known to neither the local search nor the server. Without both ends there is no distance
// to estimate from, so the leg is passed over.
TEST_F(TravelWarnings, AnUnresolvedPlaceGivesNoWarning)
{
    place(P1, PlacesTest::seoul);
    EXPECT_TRUE(warnings(pair(0)).empty());
    EXPECT_EQ(drive->asked, 0);
}

// A failure is cached like a route: the second call would otherwise report the 30 minutes now on
// offer. Direction is part of what is cached, so the way back is asked for and gets them.
TEST_F(TravelWarnings, AFailedRouteIsEstimatedAndNotAskedAgain)
{
    place(P1, PlacesTest::seoul);
    place(P2, PlacesTest::northOf(PlacesTest::seoul, 4990));
    drive->fails = true;
    const auto first = warnings(pair(10));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.at(QStringLiteral("B")), (TravelWarning{QStringLiteral("Title A"), 13, 10, true}));
    EXPECT_EQ(drive->asked, 1);

    drive->fails = false;
    drive->seconds = 30 * 60.0;
    EXPECT_EQ(warnings(pair(10)), first);
    EXPECT_EQ(drive->asked, 1);
    EXPECT_EQ(planner.cachedRoutes(), 1);

    // The other direction is a route of its own.
    const std::vector<Meeting> back{meeting("A", at(9, 0), at(10, 0), P2), meeting("B", at(10, 10), at(12, 0), P1)};
    EXPECT_EQ(warnings(back).at(QStringLiteral("B")), (TravelWarning{QStringLiteral("Title A"), 30, 10, false}));
    EXPECT_EQ(drive->asked, 2);
    EXPECT_EQ(planner.cachedRoutes(), 2);
}

TEST_F(TravelWarnings, AHangingRouteIsCutOffOnTheClock)
{
    place(P1, PlacesTest::seoul);
    place(P2, PlacesTest::northOf(PlacesTest::seoul, 4990));
    drive->hangs = true;
    std::optional<std::map<QString, TravelWarning>> found;
    Async::start<std::map<QString, TravelWarning>>(planner.warnings(pair(10)), [&found](auto r) { found = r.value; });
    // Place lookups are over once the route is asked for, so the time advanced next counts towards
    // the route cut-off.
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return drive->asked == 1; }));
    clock->advance(TravelPlanner::routeCutoff - 1ms);
    EXPECT_FALSE(found);
    clock->advance(1ms);
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return found.has_value(); }));
    EXPECT_EQ(found->at(QStringLiteral("B")), (TravelWarning{QStringLiteral("Title A"), 13, 10, true}));
}

// The distances are 4,990 m, 15,010 m and 20,000 m, estimated at about 13, 40 and 52 minutes
// against gaps of 5, 10 and 30. The leg to D starts from C, although D is back at the place of A.
TEST_F(TravelWarnings, EveryLegIsChecked)
{
    place(P1, PlacesTest::seoul);
    place(P2, PlacesTest::northOf(PlacesTest::seoul, 4990));
    place(P3, PlacesTest::northOf(PlacesTest::seoul, 20000));
    const std::vector<Meeting> meetings{meeting("A", at(9, 0), at(10, 0), P1), meeting("B", at(10, 5), at(11, 0), P2),
                                        meeting("C", at(11, 10), at(12, 0), P3), meeting("D", at(12, 30), at(13, 0), P1)};
    const auto found = warnings(meetings);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(found.at(QStringLiteral("B")).fromTitle, QStringLiteral("Title A"));
    EXPECT_EQ(found.at(QStringLiteral("C")).fromTitle, QStringLiteral("Title B"));
    EXPECT_EQ(found.at(QStringLiteral("D")).fromTitle, QStringLiteral("Title C"));
    EXPECT_EQ(server.count(), 0);
}

TEST(TravelWarningText, ReadsDriveAndGap)
{
    EXPECT_EQ((TravelWarning{QStringLiteral("x"), 20, 24, false}).text(), QStringLiteral("20 min drive · 24 min gap"));
    EXPECT_EQ((TravelWarning{QStringLiteral("x"), 13, 10, true}).text(), QStringLiteral("~13 min drive · 10 min gap"));

    QTranslator korean;
    ASSERT_TRUE(korean.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    // `text` is translated when called, so the same warning reads differently once the translator
    // is installed.
    QCoreApplication::installTranslator(&korean);
    EXPECT_EQ((TravelWarning{QStringLiteral("x"), 20, 24, false}).text(), QStringLiteral("차로 20분 · 간격 24분"));
    EXPECT_EQ((TravelWarning{QStringLiteral("x"), 13, 10, true}).text(), QStringLiteral("차로 ~13분 · 간격 10분"));
    // The translator applies to the whole application, so it is taken out before later tests
    // compare English text.
    QCoreApplication::removeTranslator(&korean);
}

} // namespace
