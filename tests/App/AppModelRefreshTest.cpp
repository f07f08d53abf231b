/*
 * Drives AppModel's calendar refresh and its clock tick against a fake Google server and a clock
 * the tests move by hand. A test first sets the events the server returns, then builds the model,
 * and either awaits refresh() or starts it and holds its request open to create an overlap.
 * Outcomes are read from the model's published state, from the server's request count and from the
 * log, which is flushed before its entries are read. Together the cases fix what a refresh may
 * replace, what must survive a failure, and which events lead to a new fetch.
 */
#include "AppModelFixture.h"

#include "Auth/AuthError.h"

#include "Support/AsyncWorker.h"
#include "Support/HTTP.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <thread>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace AppModelRefreshTestCases {

using namespace AppTest;

namespace {

class Refresh : public AppModelTest {};

TEST_F(Refresh, PublishesTodayAndKeepsTheLookAheadApart)
{
    // The start times sit on the edges: 23:30 is still today, 00:00 and 00:30 belong to the
    // look-ahead, and "beyond" starts exactly at the end of the requested range, so that end is
    // exclusive.
    google.setEvents("primary", QJsonArray{event("standup", kst(3, 2, 9)), answered("skipped", kst(3, 2, 11), "declined"),
                                           event("late", kst(3, 2, 23, 30)), event("midnight", kst(3, 3, 0)),
                                           event("early", kst(3, 3, 0, 30)), answered("nope", kst(3, 3, 1), "declined"),
                                           event("beyond", kst(3, 3, 1, 30))});
    auto &model = makeSignedIn();
    int meetingsChanged = 0;
    QObject::connect(&model, &AppModel::meetingsChanged, [&] { ++meetingsChanged; });
    await(model.refresh());

    EXPECT_EQ(ids(model.allMeetings()), (std::vector<QString>{"standup", "skipped", "late"}));
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"standup", "late"}));
    // A meeting at midnight exactly is tomorrow's; a declined one is hidden; 01:30 is past the look-ahead.
    EXPECT_EQ(ids(model.soonAfterMidnight()), (std::vector<QString>{"midnight", "early"}));
    EXPECT_EQ(meetingsChanged, 1);
    EXPECT_EQ(model.lastRefresh(), clock->now());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    // The closing tick hands today's meetings and the look-ahead to the alerts.
    EXPECT_EQ(ids(alerts->lastChecked), (std::vector<QString>{"standup", "late", "midnight", "early"}));

    // One request serves both lists: it runs from midnight to 01:30 the next day, 25.5 hours, and
    // the model splits the answer at midnight.
    const auto request = google.requests(primaryEvents).constLast();
    EXPECT_EQ(QDateTime::fromString(request.params.value("timeMin"), Qt::ISODate), kst(3, 2, 0));
    EXPECT_EQ(QDateTime::fromString(request.params.value("timeMax"), Qt::ISODate), kst(3, 3, 1, 30));

    log.flushed();
    const auto entries = log.withEvent("refresh.ok");
    ASSERT_EQ(entries.size(), 1u);
    // "meetings" counts today's list with the declined one in it, while "shown" counts what is
    // left after the declined filter: 3 and 2 here. The look-ahead is in neither number.
    EXPECT_EQ(entries[0].fields->value("meetings"), "3");
    EXPECT_EQ(entries[0].fields->value("shown"), "2");

    // The same answer again announces nothing.
    await(model.refresh());
    EXPECT_EQ(meetingsChanged, 1);
}

TEST_F(Refresh, GoogleLinksOpenInTheSignedInAccount)
{
    google.setEvents("primary", QJsonArray{event("call", kst(3, 2, 11), 30,
                                                 {{"hangoutLink", "https://meet.google.com/abc-defg-hij"},
                                                  {"htmlLink", "https://www.google.com/calendar/event?eid=x1"}})});
    auto &model = makeSignedIn();
    await(model.refresh());
    ASSERT_EQ(model.meetings().size(), 1u);
    // The account is added as a query item. This link has no query, so it gets "?authuser="; the
    // calendar link below already has "?eid=x1", so there it is joined with "&".
    EXPECT_EQ(model.meetings()[0].joinURL, QUrl("https://meet.google.com/abc-defg-hij?authuser=" + me));
    EXPECT_EQ(model.meetings()[0].htmlLink, QUrl("https://www.google.com/calendar/event?eid=x1&authuser=" + me));
}

TEST_F(Refresh, DayWindowFollowsTheTimeZoneAcrossDaylightSavingTime)
{
    // New York moves its clocks forward on 8 March 2026: that day has 23 hours.
    zone = QTimeZone("America/New_York");
    clock->set(QDateTime(QDate(2026, 3, 8), QTime(12, 0), zone));
    // These two events tell a calendar day from a fixed 24 hours. Counting 24 hours from local
    // midnight would end the day at 01:00 on 9 March, and "after", at 00:00, would wrongly land in
    // today's list.
    google.setEvents("primary", QJsonArray{event("before", QDateTime(QDate(2026, 3, 8), QTime(23, 0), zone)),
                                           event("after", QDateTime(QDate(2026, 3, 9), QTime(0, 0), zone))});
    auto &model = makeSignedIn();
    await(model.refresh());
    const auto request = google.requests(primaryEvents).constLast();
    const QDateTime from = QDateTime::fromString(request.params.value("timeMin"), Qt::ISODate);
    const QDateTime to = QDateTime::fromString(request.params.value("timeMax"), Qt::ISODate);
    // Midnight on 8 March is still winter time, five hours behind UTC, hence 05:00.
    EXPECT_EQ(from, QDateTime(QDate(2026, 3, 8), QTime(5, 0), Qt::UTC));
    // By the next midnight the offset is four hours, hence 04:00 UTC. The 5400 seconds are the
    // 90-minute look-ahead, which takes the end to 05:30 UTC.
    EXPECT_EQ(to, QDateTime(QDate(2026, 3, 9), QTime(4, 0), Qt::UTC).addSecs(5400));
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"before"}));
    EXPECT_EQ(ids(model.soonAfterMidnight()), (std::vector<QString>{"after"}));
}

TEST_F(Refresh, RequestsDuringARefreshCoalesceIntoOneRerun)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    auto &model = makeSignedIn();
    // Holding the first request keeps the refresh open for as long as the test needs, so the three
    // calls below are sure to overlap it.
    google.holdNext(primaryEvents, 1);
    // Started without waiting: awaiting it here would block, since its answer comes only after
    // release().
    Async::startVoid(model.refresh());
    ASSERT_TRUE(spinUntil([&] { return google.heldCount() == 1; }));
    EXPECT_TRUE(model.isRefreshing());
    for (int i = 0; i < 3; ++i)
        Async::startVoid(model.refresh());
    google.release();
    settle();
    ASSERT_TRUE(spinUntil([&] { return google.count(primaryEvents) == 2 && !model.isRefreshing(); }));
    drainEvents();
    // Four calls make two fetches: the held one, and a single rerun for the three that came
    // meanwhile. The events are drained first so that a third fetch would have had its chance to
    // start.
    EXPECT_EQ(google.count(primaryEvents), 2);
    EXPECT_FALSE(model.isRefreshing());
}

TEST_F(Refresh, AnAnswerSupersededWhileItIsBeingReadPublishesNothing)
{
    // A failed ASSERT returns from the test at once. The destructor still takes the probe away
    // then, so it doesn't stay installed for the tests that follow.
    struct ProbeGuard {
        ~ProbeGuard() { Async::setWorkerProbe({}); }
    } guard;
    const struct {
        const char *name;
        std::function<void(AppModel &)> during;
    } cases[] = {
        {"sign-out", [](AppModel &m) { m.publishGoogleAccount(false, std::nullopt, {}); }},
        {"another account", [](AppModel &m) { m.publishGoogleAccount(true, QStringLiteral("other@quorvanta.test"), {}); }},
    };
    for (const auto &c : cases) {
        google.setEvents("primary", QJsonArray{event("old", kst(3, 2, 11))});
        auto &model = makeSignedIn();
        // Each case expects exactly one discarded entry, so what the previous round logged has to
        // go first.
        log.clear();
        // The first page of the answer is held on the worker, before it is read.
        std::atomic<bool> held{false};
        // Both flags are atomic because the probe reads and writes them on a worker thread while
        // the test uses them on its own.
        std::atomic<bool> release{false};
        // exchange() returns the old value, so the first job to arrive finds false and waits for
        // the release. Later jobs find true and pass straight through, which keeps the rest of the
        // model working.
        Async::setWorkerProbe([&] {
            if (held.exchange(true))
                return;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        std::vector<QString> published;
        // Collects every list as it is announced. The final state alone would not show an old
        // meeting that appeared for a moment and was then replaced.
        QObject::connect(&model, &AppModel::meetingsChanged, [&] {
            for (const auto &id : ids(model.allMeetings()))
                published.push_back(id);
        });
        // The task is kept, not detached, so that the test can change the account in the middle
        // and still wait for this very refresh to end.
        auto refreshing = model.refresh();
        ASSERT_TRUE(spinUntil([&] { return held.load(); })) << c.name;
        // The answer has already arrived at this point. A refresh that compared the account only
        // before reading it would miss this change and publish the old meetings.
        c.during(model);
        // What a later refresh of the new state may read.
        google.setEvents("primary", QJsonArray{event("new", kst(3, 2, 12))});
        release = true;
        await(std::move(refreshing));
        settle();
        // The probe refers to flags that live for one round of the loop, so it is removed before
        // they go out of scope.
        Async::setWorkerProbe({});

        const auto all = ids(model.allMeetings());
        EXPECT_EQ(std::count(all.begin(), all.end(), QStringLiteral("old")), 0) << c.name;
        EXPECT_EQ(std::count(published.begin(), published.end(), QStringLiteral("old")), 0) << c.name;
        log.flushed();
        const auto discarded = log.withEvent("refresh.discarded");
        ASSERT_EQ(discarded.size(), 1u) << c.name;
        EXPECT_EQ(discarded[0].fields->value("reason"), "account_changed") << c.name;
    }
}

// make() builds the model without signing in. The refresh must end before it sends a request, and
// it must not count as a success, so lastRefresh() stays empty.
TEST_F(Refresh, SignedOutDoesNothing)
{
    auto &model = make();
    await(model.refresh());
    drainEvents();
    EXPECT_EQ(google.count(primaryEvents), 0);
    EXPECT_FALSE(model.isRefreshing());
    EXPECT_EQ(model.lastRefresh(), std::nullopt);
}

struct AccountChange {
    const char *name;
    bool signedIn;
    std::optional<QString> email;
};

class RefreshAccountChange : public AppModelTest, public ::testing::WithParamInterface<AccountChange> {};

// Here the request is held at the server, so the account changes before the answer arrives. The
// test above covers a change after the arrival; both must end in the same discarded entry.
TEST_P(RefreshAccountChange, ResultOfTheOldAccountChangesNothing)
{
    google.setEvents("primary", QJsonArray{event("old", kst(3, 2, 11))});
    auto &model = makeSignedIn();
    google.holdNext(primaryEvents, 1);
    Async::startVoid(model.refresh());
    ASSERT_TRUE(spinUntil([&] { return google.heldCount() == 1; }));
    model.publishGoogleAccount(GetParam().signedIn, GetParam().email, {});
    google.release();
    settle();

    EXPECT_TRUE(model.meetings().empty());
    EXPECT_TRUE(model.allMeetings().empty());
    EXPECT_EQ(model.lastRefresh(), std::nullopt);
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    // Files are written in the background. Without this wait the check below could run before a
    // late write and pass although the old account's schedule was about to be stored.
    AppModel::waitForFileWrites();
    EXPECT_FALSE(QFile::exists(schedulePath()));
    log.flushed();
    const auto entries = log.withEvent("refresh.discarded");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value("reason"), "account_changed");
}

// GoogleTest builds each test's name from the text the lambda returns, so the names must be unique
// and hold no spaces.
INSTANTIATE_TEST_SUITE_P(, RefreshAccountChange,
                         ::testing::Values(AccountChange{"SignedOut", false, std::nullopt},
                                           AccountChange{"OtherAccount", true, QStringLiteral("other@quorvanta.test")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Refresh, OfflineKeepsTheScheduleAndTheNetworkReturnRefreshes)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    auto &model = makeSignedIn();
    await(model.refresh());
    // A copy, so the comparison after the failed refresh is with the earlier list and not with the
    // model's own current one.
    const auto shown = model.meetings();

    google.http().stop();
    // Moving the clock makes the two refreshes tell apart: after the failure lastRefresh() must
    // still be 10 seconds back, at the success.
    clock->advance(std::chrono::seconds(10));
    await(model.refresh());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Offline. Showing the last known schedule."));
    EXPECT_EQ(model.meetings(), shown);
    EXPECT_EQ(model.lastRefresh(), clock->now().addSecs(-10));
    // The comma operator runs flushed() first and then yields the entries, so what the refresh
    // just logged is there to be read.
    const auto entries = (log.flushed(), log.withEvent("refresh.failed"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value("offline"), "true");

    // Only 10 s after the last success, but the last refresh failed offline.
    model.networkRestored(clock->now());
    drainEvents();
    EXPECT_TRUE(spinUntil([&] { return !model.isRefreshing(); }));
    EXPECT_EQ(updater->triggers, QStringList{"network"});
}

// A server that takes the requests in and never answers, while the network
// is up: the spinner stops within the user's wait, the footer names the
// timeout (not "Offline"), and the next automatic refresh that succeeds
// takes the notice away. Another day's load waits no longer.
TEST_F(Refresh, AHungServerIsATimeoutWithinTheWaitAndTheNextSuccessClearsIt)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    // The account is set by hand because this test goes through start(), which makes the first
    // refresh itself. No refresh() is called here; the later ones come from the timer.
    account->signedIn = true;
    account->address = me;
    auto &model = make();
    model.start();
    ASSERT_TRUE(spinUntil([&] { return model.lastRefresh().has_value(); }));
    settle();
    const auto shown = model.meetings();
    const auto lastGood = model.lastRefresh();
    ASSERT_EQ(ids(shown), (std::vector<QString>{"a"}));
    // This report reaches beyond the model, so the test undoes it in its last line. With the
    // network known to be up, the silence must be classed as a timeout.
    HTTP::networkPathReported(true);

    // Far more than the test sends, so every request stays unanswered until release().
    google.holdNext(primaryEvents, 1000);
    timers->fire(std::chrono::seconds(AppModel::refreshSeconds));
    // The clock may move only once the request is waiting at the server. Moved earlier, the time
    // could pass before the refresh had begun its wait.
    ASSERT_TRUE(spinUntil([&] { return google.heldCount() == 1; }));
    // Checks the limit from both sides: one second short of it the refresh is still running, and
    // the next second ends it.
    clock->advance(std::chrono::seconds(AppModel::refreshWaitSeconds - 1));
    drainEvents();
    EXPECT_TRUE(model.isRefreshing());
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(spinUntil([&] { return !model.isRefreshing(); }));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("The request timed out."));
    EXPECT_EQ(model.meetings(), shown);
    EXPECT_EQ(model.lastRefresh(), lastGood);
    log.flushed();
    const auto failed = log.withEvent("refresh.failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    EXPECT_EQ(failed[0].fields->value("offline"), "false");

    // Another day, from the same silent server.
    model.showDay(1);
    // Two, because the server still holds the first request although the model has stopped waiting
    // for it.
    ASSERT_TRUE(spinUntil([&] { return google.heldCount() == 2; }));
    clock->advance(std::chrono::seconds(AppModel::refreshWaitSeconds));
    ASSERT_TRUE(spinUntil([&] { return !model.isLoadingDay(); }));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("The request timed out."));
    model.showDay(0);

    // The server answers again: the next automatic refresh clears the notice.
    google.release();
    // The count is taken before the timer fires, because "not refreshing" is already true at that
    // moment. Only the two conditions together show that a new refresh started and ended.
    const int fetches = google.count(primaryEvents);
    timers->fire(std::chrono::seconds(AppModel::refreshSeconds));
    ASSERT_TRUE(spinUntil([&] { return google.count(primaryEvents) > fetches && !model.isRefreshing(); }));
    settle();
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_GT(model.lastRefresh(), lastGood);
    HTTP::resetNetworkChangeForTesting();
}

TEST_F(Refresh, OtherFailureShowsItsDescription)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    auto &model = makeSignedIn();
    await(model.refresh());
    google.failNext(primaryEvents, 10, 404, "Not Found", "notFound");
    // The server did answer, with a refusal, so this must not be reported as offline. The meetings
    // from the first refresh stay in place all the same.
    await(model.refresh());
    ASSERT_TRUE(model.errorMessage().has_value());
    EXPECT_NE(model.errorMessage(), QStringLiteral("Offline. Showing the last known schedule."));
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"a"}));
    const auto entries = (log.flushed(), log.withEvent("refresh.failed"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::error);
    EXPECT_EQ(entries[0].fields->value("offline"), "false");
}

TEST_F(Refresh, ExpiredSignInEmptiesTheDay)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    auto &model = makeSignedIn();
    await(model.refresh());
    ASSERT_FALSE(model.meetings().empty());
    // The failure comes from the token source, not from a calendar request. Unlike the failures
    // above, it signs the model out and clears the day instead of keeping the last schedule.
    tokens.failWith = std::make_exception_ptr(AuthError::reauthRequired());
    await(model.refresh());
    EXPECT_FALSE(model.isGoogleSignedIn());
    EXPECT_TRUE(model.meetings().empty());
    EXPECT_TRUE(model.allMeetings().empty());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Your Google session expired. Please sign in again."));
    EXPECT_EQ((log.flushed(), log.withEvent("google.reauth_required")).size(), 1u);
}

TEST_F(Refresh, FailedCalendarKeepsItsLastKnownMeetings)
{
    // With this setting on, the calendar list decides what is fetched. Both entries are selected,
    // so each refresh reads two calendars that can fail separately.
    defaults->set(AppSettings::Key::calendarAllCalendars, true);
    google.setCalendarList(QJsonArray{QJsonObject{{"id", me}, {"primary", true}, {"selected", true}},
                                      QJsonObject{{"id", teamID}, {"selected", true}}});
    google.setEvents("primary", QJsonArray{event("mine", kst(3, 2, 9))});
    google.setEvents(teamID, QJsonArray{event("team", kst(3, 2, 14))});
    auto &model = makeSignedIn();
    await(model.refresh());
    ASSERT_EQ(ids(model.meetings()), (std::vector<QString>{"mine", "team"}));

    google.setEvents("primary", QJsonArray{event("mine", kst(3, 2, 9)), event("new", kst(3, 2, 10))});
    // Enough failures to use up every attempt of one fetch, and no more. The refresh after this
    // one finds none left and succeeds, which the end of the test depends on.
    google.failNext(teamEvents, GoogleAPI::maxRequests, 500, "Backend Error", "backendError");
    await(model.refresh());
    // The fresh answer for one calendar is merged with the kept meetings of the other, in order of
    // start: 9:00, 10:00, then 14:00 from the calendar that failed.
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"mine", "new", "team"}));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Some calendars didn't update. Showing their last known meetings."));
    const auto entries = (log.flushed(), log.withEvent("refresh.partial"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value("failed"), "1");
    EXPECT_EQ(entries[0].fields->value("list_failed"), "false");

    // A complete refresh takes the notice back.
    await(model.refresh());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
}

struct NetworkCase {
    const char *name;
    std::optional<int> secondsSinceRefresh; // none: no refresh ever succeeded
    bool failedOffline;
    bool refreshes;
};

class NetworkReturn : public AppModelTest, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkReturn, RefreshesOnlyWhenWorthIt)
{
    const auto c = GetParam();
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    auto &model = makeSignedIn();
    // When no time is given the first refresh is skipped altogether, so the model reaches
    // networkRestored() with an empty lastRefresh().
    if (c.secondsSinceRefresh) {
        await(model.refresh());
        clock->advance(std::chrono::seconds(*c.secondsSinceRefresh));
    }
    if (c.failedOffline) {
        google.http().stop();
        await(model.refresh());
    }
    const int before = google.count(primaryEvents);
    model.networkRestored(clock->now());
    drainEvents();
    ASSERT_TRUE(spinUntil([&] { return !model.isRefreshing(); }));
    // The stopped server records nothing more, so an attempt shows as a refresh.failed entry instead.
    const int attempts = google.count(primaryEvents) - before
                         + int((log.flushed(), log.withEvent("refresh.failed")).size()) - (c.failedOffline ? 1 : 0);
    // After 60 s this is 1 new request + 0 failures = 1. After an offline failure it is 0 requests
    // + 2 failed entries - 1 from the setup = 1. After 59 s nothing is added and it is 0.
    EXPECT_EQ(attempts > 0, c.refreshes);
    // The updater is told about the network in every case, also when the calendar is not
    // refreshed.
    EXPECT_EQ(updater->triggers, QStringList{"network"});
    const auto entries = log.withEvent("network.restored");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value("refresh"), c.refreshes ? "true" : "false");
    EXPECT_EQ(entries[0].fields->value("failed_offline"), c.failedOffline ? "true" : "false");
}

// The first two cases pin the limit at 60 seconds. An offline failure overrides it after just one
// second, while a model that never refreshed is left alone.
INSTANTIATE_TEST_SUITE_P(, NetworkReturn,
                         ::testing::Values(NetworkCase{"After59s", 59, false, false}, NetworkCase{"After60s", 60, false, true},
                                           NetworkCase{"AfterOfflineFailure", 1, true, true},
                                           NetworkCase{"NeverRefreshed", std::nullopt, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Refresh, SettingsChangeReappliesTheDeclinedFilterWithoutAFetch)
{
    defaults->set(AppSettings::Key::calendarSkipDeclined, false);
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 9)), answered("b", kst(3, 2, 11), "declined")});
    auto &model = makeSignedIn();
    await(model.refresh());
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"a", "b"}));
    const int fetches = google.count(primaryEvents);
    defaults->set(AppSettings::Key::calendarSkipDeclined, true);
    // Ninety seconds cross a minute, so the check on now() below shows that settingsChanged()
    // brings the model's clock up to date as well, without a tick().
    clock->advance(std::chrono::seconds(90));
    model.settingsChanged();
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"a"}));
    EXPECT_EQ(model.now(), clock->now());
    EXPECT_EQ(google.count(primaryEvents), fetches);
}

// ---- Tick ----

class Tick : public AppModelTest {};

TEST_F(Tick, MovesTheClockOncePerMinute)
{
    clock->set(kst(3, 2, 10, 0, 59));
    auto &model = make();
    EXPECT_EQ(model.now(), kst(3, 2, 10, 0, 59));
    int nowChanged = 0;
    QObject::connect(&model, &AppModel::nowChanged, [&] { ++nowChanged; });
    // Only five seconds later, but in the next minute: the change of minute counts, not the time
    // that has passed.
    clock->set(kst(3, 2, 10, 1, 4));
    model.tick();
    EXPECT_EQ(model.now(), kst(3, 2, 10, 1, 4));
    // Still 10:01, so the model keeps 10:01:04 and announces nothing.
    clock->set(kst(3, 2, 10, 1, 9));
    model.tick();
    EXPECT_EQ(model.now(), kst(3, 2, 10, 1, 4));
    EXPECT_EQ(nowChanged, 1);
    // The alerts are checked on both ticks and get the exact time, 10:01:09, even where the
    // model's own clock stands still.
    EXPECT_EQ(alerts->checks, 2);
    EXPECT_EQ(alerts->lastCheckedAt, kst(3, 2, 10, 1, 9));
}

TEST_F(Tick, NewDayShowsTodayAndRefreshes)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 3, 9))});
    auto &model = makeSignedIn();
    // The event is on 3 March and so is first seen as tomorrow's. After midnight the same event
    // has to turn up in today's list.
    model.showDay(1);
    ASSERT_TRUE(spinUntil([&] { return !model.isLoadingDay(); }));
    EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"a"}));
    const int fetches = google.count(primaryEvents);

    clock->set(kst(3, 3, 0, 0, 3));
    model.tick();
    EXPECT_EQ(model.currentDay(), kst(3, 3, 0));
    EXPECT_EQ(model.dayOffset(), 0);
    EXPECT_TRUE(model.dayMeetings().empty());
    settle();
    ASSERT_TRUE(spinUntil([&] { return model.lastRefresh().has_value(); }));
    // The change of day costs exactly one fetch. Back at offset 0, the day view asks for nothing
    // of its own.
    EXPECT_EQ(google.count(primaryEvents), fetches + 1);
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"a"}));

    // The cache was emptied with the day: yesterday's "tomorrow" is fetched again.
    model.showDay(1);
    // Read straight after the call, before events are processed: the loading state shows that the
    // day was not taken from the cache.
    EXPECT_TRUE(model.isLoadingDay());
}

} // namespace

} // namespace AppModelRefreshTestCases
