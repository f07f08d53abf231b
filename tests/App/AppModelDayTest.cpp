#include "AppModelFixture.h"

#include "App/ScheduleRedaction.h"
#include "Models/ScheduleStore.h"
#include "Support/StoredJSON.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

using namespace AppTest;

namespace {

// ---- Snapshot ----

class Snapshot : public AppModelTest {
protected:
    // Runs one refresh with the events, then forgets the model, leaving schedule.json behind.
    void storeDay(const QJsonArray &events, const QString &email = me)
    {
        google.setEvents("primary", events);
        auto &first = makeSignedIn(email);
        await(first.refresh());
        // The wait for file writes is static and needs no model, so the write is still completed
        // after the model is gone. Clearing the log at the end keeps this model's entries out of
        // what startAgain waits for.
        model.reset();
        AppModel::waitForFileWrites();
        ASSERT_TRUE(QFile::exists(schedulePath()));
        log.clear();
    }

    // A new model restoring at start-up, with the Calendar answering nothing for now.
    void startAgain(const QString &email = me)
    {
        account->signedIn = true;
        account->address = email;
        // The start-up refresh stays unanswered, so any meetings the model shows can have come
        // only from the file.
        google.holdNext(primaryEvents, 1);
        make().start();
        // Either entry ends the wait, because some tests expect a restore and others a skip. Each
        // caller then checks which one it got.
        ASSERT_TRUE(spinUntil([&] {
            log.flushed();
            return !log.withEvent("schedule.restored").empty() || !log.withEvent("schedule.restore_skipped").empty();
        }));
    }

    QJsonArray day()
    {
        // The account's address sits in two places, as organizer and as attendee, beside a guest
        // whose address has to survive. The declined meeting tests the filter.
        return QJsonArray{event("call", kst(3, 2, 11), 30,
                                {{"hangoutLink", "https://meet.google.com/abc-defg-hij"},
                                 {"htmlLink", "https://www.google.com/calendar/event?eid=x1"},
                                 {"organizer", QJsonObject{{"email", me}, {"self", true}}},
                                 {"attendees", QJsonArray{QJsonObject{{"email", me}, {"self", true}, {"responseStatus", "accepted"}},
                                                          QJsonObject{{"email", "kim@partner.test"}}}}}),
                          answered("declined", kst(3, 2, 15), "declined")};
    }
};

TEST_F(Snapshot, HoldsNoAddressOfTheAccountAndRestoresTheSameMeetings)
{
    storeDay(day());
    // The raw bytes are searched and not the decoded meetings, so the address is found wherever in
    // the file it might stand, links included.
    const QByteArray bytes = dir.read("schedule.json");
    EXPECT_FALSE(bytes.contains(me.toUtf8())) << bytes.constData();
    EXPECT_FALSE(bytes.contains("authuser"));
    EXPECT_TRUE(bytes.contains("kim@partner.test"));
    const auto stored = ScheduleStore::load(schedulePath());
    ASSERT_TRUE(stored);
    // The account is kept as the reference that the log uses, which is enough to recognise it at
    // the next start without writing the address.
    EXPECT_EQ(stored->account, Log::ref(me));
    EXPECT_EQ(stored->day, "2026-03-02");
    // The declined meeting is kept in the file, so the filter can change later.
    EXPECT_EQ(ids(stored->meetings), (std::vector<QString>{"call", "declined"}));

    // Fetches the same day with a fresh model, as the measure for the restored one. Equality below
    // then means that address and links were put back, and that the declined meeting is hidden in
    // both.
    google.setEvents("primary", day());
    auto &fresh = makeSignedIn();
    await(fresh.refresh());
    const auto fetched = fresh.meetings();
    model.reset();

    startAgain();
    EXPECT_EQ(model->meetings(), fetched);
    // Restored meetings do not count as a refresh, so the model still knows that it has not yet
    // heard from the calendar.
    EXPECT_EQ(model->lastRefresh(), std::nullopt);
    const auto restored = log.withEvent("schedule.restored");
    ASSERT_EQ(restored.size(), 1u);
    // Counts what the file held, the declined meeting included, though one meeting is shown.
    EXPECT_EQ(restored[0].fields->value("meetings"), "2");
    // The restore ends with a tick.
    EXPECT_EQ(ids(alerts->lastChecked), (std::vector<QString>{"call"}));
}

// Each case changes one thing between writing and starting: either the account signed in or the
// date.
struct SkipCase {
    const char *name;
    QString account;
    int daysLater;
};

// Snapshot already derives from the googletest base class, so just the parameter interface is
// added; TestWithParam would bring in that base a second time.
class SnapshotSkipped : public Snapshot, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SnapshotSkipped, IsNeverShown)
{
    storeDay(day());
    clock->set(clock->now().addDays(GetParam().daysLater));
    startAgain(GetParam().account);
    EXPECT_TRUE(model->meetings().empty());
    const auto skipped = log.withEvent("schedule.restore_skipped");
    ASSERT_EQ(skipped.size(), 1u);
    // Tells a file that was read and turned down from one that is missing or unreadable, which
    // logs "false".
    EXPECT_EQ(skipped[0].fields->value("stored"), "true");
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(, SnapshotSkipped,
                         ::testing::Values(SkipCase{"Yesterday", me, 1},
                                           SkipCase{"OtherAccount", QStringLiteral("other@quorvanta.test"), 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Snapshot, WrittenOnlyWhenItsContentChanges)
{
    google.setEvents("primary", day());
    auto &model = makeSignedIn();
    await(model.refresh());
    AppModel::waitForFileWrites();
    // With the file gone, any write shows up as its return, even one with the same bytes.
    ASSERT_TRUE(QFile::remove(schedulePath()));

    // The second refresh happens five minutes later with the same meetings. That it writes nothing
    // shows that the time of a refresh is not part of the content compared.
    clock->advance(std::chrono::seconds(300));
    await(model.refresh());
    AppModel::waitForFileWrites();
    EXPECT_FALSE(QFile::exists(schedulePath()));

    google.setEvents("primary", QJsonArray{event("other", kst(3, 2, 16))});
    await(model.refresh());
    AppModel::waitForFileWrites();
    const auto stored = ScheduleStore::load(schedulePath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(ids(stored->meetings), (std::vector<QString>{"other"}));
}

TEST_F(Snapshot, FirstRefreshBeforeTheReadWins)
{
    storeDay(day());
    // The read of schedule.json waits until the test lets it go on.
    std::atomic<bool> reading = false, go = false;
    // Set before start(), or the read could be over before it can be held. Other paths pass
    // straight through, so just the snapshot waits.
    StoredJSON::setFileReaderForTesting([&](const QString &path) {
        if (path.endsWith("schedule.json")) {
            reading = true;
            while (!go)
                std::this_thread::yield();
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::missing, {}, 0};
        return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::ok, file.readAll(), 0};
    });
    account->signedIn = true;
    account->address = me;
    google.setEvents("primary", QJsonArray{event("fresh", kst(3, 2, 17))});
    auto &model = make();
    model.start();
    ASSERT_TRUE(spinUntil([&] { return reading.load(); }));
    await(model.refresh());
    ASSERT_EQ(ids(model.meetings()), (std::vector<QString>{"fresh"}));
    // The snapshot fits both the account and the day, so it would have been restored; the refresh
    // that finished in the meantime is what makes it lose.
    go = true;
    ASSERT_TRUE(spinUntil([&] {
        log.flushed();
        return !log.withEvent("schedule.restore_skipped").empty();
    }));
    // The reader refers to local variables of this test, so it is taken out before they go, and
    // after the skip entry shows that the read has ended.
    StoredJSON::setFileReaderForTesting({});
    EXPECT_EQ(log.withEvent("schedule.restore_skipped")[0].fields->value("stored"), "true");
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"fresh"}));
}

TEST_F(Snapshot, MissingOrUndecodableFileRestoresNothingAndKeepsTheBytes)
{
    startAgain();
    EXPECT_EQ(log.withEvent("schedule.restore_skipped")[0].fields->value("stored"), "false");
    // Lets the held request go before the model is dropped, so the second start begins with none
    // held over.
    google.release();
    model.reset();
    log.clear();

    dir.write("schedule.json", "{not json");
    startAgain();
    EXPECT_TRUE(model->meetings().empty());
    EXPECT_EQ(log.withEvent("schedule.restore_skipped")[0].fields->value("stored"), "false");
    // The name put on the damaged file has a variable part, hence the pattern. Exactly one such
    // file must exist, with its bytes unchanged.
    const QStringList aside = QDir(dir.path()).entryList({"schedule.corrupt-*.json"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(dir.read(aside[0]), "{not json");
}

TEST(ScheduleRedaction, RoundTripsTheAccountPlaces)
{
    Meeting m;
    m.id = "primary|e";
    // The capitals are not brought back: the marker stands for the account alone, so the restore
    // writes the address as `me` spells it.
    m.attendees = {Attendee{"Me@Quorvanta.test", std::nullopt, "accepted", true}, Attendee{"kim@partner.test"}};
    m.organizerEmail = me;
    m.joinURL = QUrl("https://meet.google.com/abc?authuser=" + me);
    // This hint names someone else, so redacting leaves it in place, and restoring adds nothing to
    // it. The hint on the meeting link above is taken off and put back.
    m.htmlLink = QUrl("https://example.com/page?authuser=someone@else.test");
    const auto redacted = ScheduleRedaction::redact({m}, me);
    EXPECT_EQ(redacted[0].attendees[0].email, ScheduleRedaction::selfMarker);
    EXPECT_EQ(redacted[0].attendees[1].email, "kim@partner.test");
    EXPECT_EQ(redacted[0].organizerEmail, ScheduleRedaction::selfMarker);
    EXPECT_EQ(redacted[0].joinURL, QUrl("https://meet.google.com/abc"));
    EXPECT_EQ(redacted[0].htmlLink, m.htmlLink);
    const auto restored = ScheduleRedaction::restore(redacted, me);
    EXPECT_EQ(restored[0].attendees[0].email, me);
    EXPECT_EQ(restored[0].organizerEmail, me);
    EXPECT_EQ(restored[0].joinURL, m.joinURL);
    EXPECT_EQ(restored[0].htmlLink, m.htmlLink);
}

// ---- Days ----

class Days : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        // All events are set together, so a test for one day also checks that events of the other
        // days are kept out.
        google.setEvents("primary", QJsonArray{event("today", kst(3, 2, 11)), event("tomorrow", kst(3, 3, 11)),
                                               answered("declined", kst(3, 3, 12), "declined")});
    }
    // Returns at once when the day came from the cache, so it can follow any showDay call.
    void waitLoaded() { ASSERT_TRUE(spinUntil([&] { return !model->isLoadingDay(); })); }
};

TEST_F(Days, OffsetIsClampedToAYearEitherWay)
{
    // Not signed in, which is enough here: the offset and the day shown do not depend on a load.
    auto &model = make();
    for (const auto &[asked, shown] : std::vector<std::pair<int, int>>{{500, 366}, {-1000, -366}, {-3, -3}}) {
        model.showDay(asked);
        EXPECT_EQ(model.dayOffset(), shown);
        // Counts calendar days and then takes local midnight. An offset of 500 is cut to 366,
        // which gives 3 March 2027.
        EXPECT_EQ(model.displayedDay(), kst(3, 2, 0).toTimeZone(seoul()).date().addDays(shown).startOfDay(seoul()));
    }
}

TEST_F(Days, DisplayedDayStartsAtLocalMidnightAcrossDaylightSavingTime)
{
    zone = QTimeZone("America/New_York");
    // The night after this date is the one before the spring change. Midnight on 8 March is still
    // at UTC-5, so 05:00 UTC; midnight on 9 March is at UTC-4, so 04:00 UTC. The two lie 23 hours
    // apart, which adding 24 hours would miss.
    clock->set(QDateTime(QDate(2026, 3, 7), QTime(12, 0), zone));
    auto &model = make();
    model.showDay(1);
    EXPECT_EQ(model.displayedDay(), QDateTime(QDate(2026, 3, 8), QTime(5, 0), Qt::UTC));
    model.showDay(2);
    EXPECT_EQ(model.displayedDay(), QDateTime(QDate(2026, 3, 9), QTime(4, 0), Qt::UTC));
}

TEST_F(Days, OtherDayIsFetchedCachedForFiveMinutesAndFiltered)
{
    auto &model = makeSignedIn();
    model.showDay(1);
    EXPECT_TRUE(model.isLoadingDay());
    waitLoaded();
    EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"tomorrow"}));
    EXPECT_EQ(model.dayNotice(), std::nullopt);
    const auto request = google.requests(primaryEvents).constLast();
    // The request covers one local day, from its midnight to the next.
    EXPECT_EQ(QDateTime::fromString(request.params.value("timeMin"), Qt::ISODate), kst(3, 3, 0));
    EXPECT_EQ(QDateTime::fromString(request.params.value("timeMax"), Qt::ISODate), kst(3, 4, 0));

    struct Step {
        int secondsLater;
        bool force;
        bool fetches;
    };
    int fetches = google.count(primaryEvents);
    // The steps add up: at 299 seconds the entry is still fresh, one second later it is 300
    // seconds old and fetched again, and the last step forces a fetch although no time has passed.
    for (const Step step : {Step{299, false, false}, Step{1, false, true}, Step{0, true, true}}) {
        clock->advance(std::chrono::seconds(step.secondsLater));
        // Leaving for today first makes the next call a real return to the day and not a repeat of
        // the one shown.
        model.showDay(0);
        model.showDay(1, step.force);
        // Cached meetings show at once, also while a newer fetch runs.
        EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"tomorrow"}));
        EXPECT_EQ(model.isLoadingDay(), step.fetches);
        waitLoaded();
        // Gives a request that should not have been sent the chance to turn up before the count is
        // compared.
        drainEvents();
        fetches += step.fetches ? 1 : 0;
        EXPECT_EQ(google.count(primaryEvents), fetches) << step.secondsLater;
        if (step.fetches)
            clock->set(clock->now()); // the entry's age restarts from this fetch
    }

    // Declined meetings come back without a fetch when the setting goes off.
    defaults->set(AppSettings::Key::calendarSkipDeclined, false);
    // The cache holds the day unfiltered and the setting is applied on showing, which is why the
    // declined meeting can appear with the request count unchanged.
    model.settingsChanged();
    EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"tomorrow", "declined"}));
    EXPECT_EQ(google.count(primaryEvents), fetches);
}

TEST_F(Days, SignedOutShowsOnlyTheCache)
{
    auto &model = makeSignedIn();
    model.showDay(1);
    waitLoaded();
    model.publishGoogleAccount(false, std::nullopt, {});
    const int fetches = google.count(primaryEvents);
    // After 600 seconds the entry is past its five minutes. Signed out, it is shown all the same,
    // as no newer answer can be fetched.
    clock->advance(std::chrono::seconds(600));
    model.showDay(1);
    EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"tomorrow"}));
    model.showDay(2);
    EXPECT_TRUE(model.dayMeetings().empty());
    EXPECT_FALSE(model.isLoadingDay());
    drainEvents();
    EXPECT_EQ(google.count(primaryEvents), fetches);
}

TEST_F(Days, LoadingFlagFallsWhenACancelledLoadHasNoSuccessor)
{
    auto &model = makeSignedIn();
    google.holdNext(primaryEvents, 1);
    model.showDay(1);
    // Waits until the request has really reached the server, so that the sign-out and move hit a
    // load under way.
    ASSERT_TRUE(spinUntil([&] { return google.heldCount() == 1; }));
    EXPECT_TRUE(model.isLoadingDay());
    // Signed out meanwhile: moving on cancels the load and starts none.
    model.publishGoogleAccount(false, std::nullopt, {});
    model.showDay(2);
    // Checked before any event runs: showDay has to lower the flag itself, since no later load
    // will do it.
    EXPECT_FALSE(model.isLoadingDay());
    google.release();
    drainEvents();
    EXPECT_FALSE(model.isLoadingDay());
    EXPECT_TRUE(model.dayMeetings().empty());
}

TEST_F(Days, LateAnswerOfAnotherDayChangesNothing)
{
    auto &model = makeSignedIn();
    google.holdNext(primaryEvents, 1);
    model.showDay(1);
    ASSERT_TRUE(spinUntil([&] { return google.heldCount() == 1; }));
    // Changed while the first request is held, so the two days have different meetings and a
    // mix-up would show.
    google.setEvents("primary", QJsonArray{event("later", kst(3, 4, 11))});
    model.showDay(2);
    google.release();
    waitLoaded();
    drainEvents();
    EXPECT_EQ(model.dayOffset(), 2);
    EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"later"}));
    // Day +1 was never stored: its late answer was dropped.
    model.showDay(1);
    // Had the late answer been stored, the entry would be fresh and the day would show without
    // loading.
    EXPECT_TRUE(model.isLoadingDay());
}

TEST_F(Days, ReturningToTodayCancelsTheLoadAndTakesBackItsMessage)
{
    auto &model = makeSignedIn();
    // As many failures as the client may send requests, so a repeated request cannot succeed.
    google.failNext(primaryEvents, GoogleAPI::maxRequests, 404, "Not Found", "notFound");
    model.showDay(1);
    waitLoaded();
    EXPECT_TRUE(model.dayLoadFailed());
    ASSERT_TRUE(model.errorMessage().has_value());
    // The comma operator flushes the log first and then reads it; the same form is used for
    // "day.partial".
    const auto failed = (log.flushed(), log.withEvent("day.failed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fields->value("offset"), "1");

    google.holdNext(primaryEvents, 1);
    model.showDay(1, true);
    ASSERT_TRUE(spinUntil([&] { return google.heldCount() == 1; }));
    // Today does not come from this load, so going back cancels it. The message goes too, as it
    // speaks of a day no longer on screen.
    model.showDay(0);
    EXPECT_FALSE(model.isLoadingDay());
    EXPECT_FALSE(model.dayLoadFailed());
    EXPECT_TRUE(model.dayMeetings().empty());
    EXPECT_EQ(model.dayNotice(), std::nullopt);
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    google.release();
    drainEvents();
    EXPECT_FALSE(model.isLoadingDay());
}

TEST_F(Days, FailedReloadOfACachedDayKeepsItsMeetings)
{
    auto &model = makeSignedIn();
    model.showDay(1);
    waitLoaded();
    // From here every connection fails, which stands for being offline.
    google.http().stop();
    model.showDay(1, true);
    waitLoaded();
    // The flag means that there is nothing to show for the day. With cached meetings still on
    // screen it stays down, and the error message alone reports the failure.
    EXPECT_FALSE(model.dayLoadFailed());
    EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"tomorrow"}));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Offline. Can't load that day right now."));
}

TEST_F(Days, PartialDayKeepsTheFailedCalendarsMeetings)
{
    defaults->set(AppSettings::Key::calendarAllCalendars, true);
    google.setCalendarList(QJsonArray{QJsonObject{{"id", me}, {"primary", true}, {"selected", true}},
                                      QJsonObject{{"id", teamID}, {"selected", true}}});
    google.setEvents(teamID, QJsonArray{event("team", kst(3, 3, 14))});
    auto &model = makeSignedIn();
    model.showDay(1);
    waitLoaded();
    // This full load puts both calendars into the cache; without it there would be no last known
    // meetings to fall back on below.
    EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"tomorrow", "team"}));

    // Fails the team calendar alone, while the primary one answers as before. The result joins its
    // new answer with the team's meetings from the earlier load.
    google.failNext(teamEvents, GoogleAPI::maxRequests, 500, "Backend Error", "backendError");
    model.showDay(1, true);
    waitLoaded();
    EXPECT_EQ(ids(model.dayMeetings()), (std::vector<QString>{"tomorrow", "team"}));
    EXPECT_EQ(model.dayNotice(), QStringLiteral("Some calendars didn't update. Showing their last known meetings."));
    EXPECT_EQ((log.flushed(), log.withEvent("day.partial")).size(), 1u);
}

TEST(TodayLoadFailed, OnlyWithoutAnySuccessOrRunningRefreshAndWithAMessage)
{
    const QDateTime at = kst(3, 2, 9);
    // The one combination that counts as failed. Each line below changes a single argument from
    // it: a success on record, a refresh still running, or no message to show.
    EXPECT_TRUE(AppModel::todayLoadFailed(std::nullopt, false, true));
    EXPECT_FALSE(AppModel::todayLoadFailed(at, false, true));
    EXPECT_FALSE(AppModel::todayLoadFailed(std::nullopt, true, true));
    EXPECT_FALSE(AppModel::todayLoadFailed(std::nullopt, false, false));
}

} // namespace
