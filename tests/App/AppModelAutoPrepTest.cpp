/*
 * Exercises automatic meeting preparation at two levels: the retry book alone, with times passed
 * in by hand, and then the whole model on a test clock. In the model tests a refresh loads the
 * calendar and ends with a tick, which starts notes for meetings inside the window. Failures worth
 * repeating are booked, and a later tick takes them out once due. Moving the clock does nothing
 * until a tick follows. Queued outcomes are used up in order, and a generation that finds none
 * left succeeds. Most checks count logged events, so a generation has to settle before its result
 * is read.
 */
#include "AppModelPrepFixture.h"

#include "App/AutoPrepRetries.h"
#include "Services/AI/ManagedAI.h"
#include "Support/HTTPError.h"

#include "testkit/AppModelViewPeer.h"

using namespace AppTest;

namespace {

// ---- The retry book ----

const QDateTime t0 = QDateTime(QDate(2026, 3, 2), QTime(1, 0), Qt::UTC);

// The wait doubles with each offline failure of a key and stops at 1800 seconds: the fifth would
// be 1920. Bringing retries forward also ends the streak, so the next failure waits 120 seconds
// again instead of 1800.
TEST(AutoPrepRetriesTest, OfflineFailuresBackOffUntilBroughtForward)
{
    AutoPrepRetries book;
    const auto offline = std::make_exception_ptr(URLError(URLError::notConnectedToInternet));
    std::vector<qint64> waits;
    for (int i = 0; i < 6; ++i)
        waits.push_back(t0.secsTo(*book.failed("k", offline, t0)));
    EXPECT_EQ(waits, (std::vector<qint64>{120, 240, 480, 960, 1800, 1800}));

    book.bringForward(t0.addSecs(60));
    EXPECT_EQ(book.due.at("k"), t0.addSecs(60));
    EXPECT_EQ(t0.secsTo(*book.failed("k", offline, t0)), 120);
}

// Online, a key gets a single retry. The second failure returns nothing and leaves the first
// booking at t0 + 120 untouched, while another key still has its own retry.
TEST(AutoPrepRetriesTest, AnOnlineTransientFailureIsRetriedOncePerKey)
{
    AutoPrepRetries book;
    const auto busy = std::make_exception_ptr(KavriError::http(503, "busy"));
    EXPECT_EQ(book.failed("k", busy, t0), t0.addSecs(120));
    EXPECT_EQ(book.failed("k", busy, t0.addSecs(200)), std::nullopt);
    EXPECT_EQ(book.due.at("k"), t0.addSecs(120));
    EXPECT_EQ(book.failed("other", busy, t0), t0.addSecs(120));
    // Each status is used as its own key, so the refusal comes from the status and not from a
    // retry already spent.
    for (int status : {401, 429})
        EXPECT_EQ(book.failed(QString::number(status), std::make_exception_ptr(KavriError::http(status, "no")), t0),
                  std::nullopt);
}

// The verdict must not depend on which error type carries the failure: the 5xx cases are transient
// and the 403 and 404 cases are not, whether they come as a managed, model or HTTP error.
// Connection errors are split by cause, since a bad certificate or disabled roaming will not pass
// by waiting.
TEST(AutoPrepRetriesTest, TransientErrors)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool transient;
    };
    const std::vector<Case> cases{
        {"refused 500", std::make_exception_ptr(ManagedAI::ManagedError::refused("x", 500)), true},
        {"refused 403", std::make_exception_ptr(ManagedAI::ManagedError::refused("x", 403)), false},
        {"not available", std::make_exception_ptr(ManagedAI::ManagedError::notAvailable()), false},
        {"model 502", std::make_exception_ptr(KavriError::http(502, "x")), true},
        {"empty answer", std::make_exception_ptr(KavriError::emptyResponse()), false},
        {"http 500", std::make_exception_ptr(HTTPError(500, "x")), true},
        {"http 404", std::make_exception_ptr(HTTPError(404, "x")), false},
        {"timed out", std::make_exception_ptr(URLError(URLError::timedOut)), true},
        {"host not found", std::make_exception_ptr(URLError(URLError::cannotFindHost)), true},
        {"bad certificate", std::make_exception_ptr(URLError(URLError::serverCertificateUntrusted)), false},
        {"roaming off", std::make_exception_ptr(URLError(URLError::internationalRoamingOff)), false},
        {"not configured", std::make_exception_ptr(PrepError::missingAPIKey()), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AutoPrepRetries::isTransient(c.error), c.transient) << c.name;
}

// The due time is inclusive: nothing comes out at 119 seconds, both offline keys do at 120. They
// come out in key order although "b@2" was booked first. "c@3" failed at 100, so it is not due
// until 220.
TEST(AutoPrepRetriesTest, DueKeysComeOutOnceInOrderAndResetKeepsWhatItIsGiven)
{
    AutoPrepRetries book;
    const auto offline = std::make_exception_ptr(URLError(URLError::networkConnectionLost));
    const auto busy = std::make_exception_ptr(HTTPError(503, "x"));
    book.failed("b@2", offline, t0);
    book.failed("a@1", offline, t0);
    book.failed("c@3", busy, t0.addSecs(100));
    EXPECT_EQ(book.takeDue(t0.addSecs(119)), QStringList());
    EXPECT_EQ(book.takeDue(t0.addSecs(120)), (QStringList{"a@1", "b@2"}));
    EXPECT_EQ(book.takeDue(t0.addSecs(120)), QStringList());
    // Taking a key removes its booking but not its streak; otherwise a retry that failed offline
    // again would start over at 120 seconds instead of waiting 240.
    EXPECT_EQ(book.offlineStreak.at("a@1"), 1);

    book.reset({"c@3", "b@2"});
    EXPECT_EQ(book.due.count("c@3"), 1u);
    EXPECT_EQ(book.offlineStreak.count("a@1"), 0u);
    // Only "c@3" is listed as used because offline failures do not spend a key's one online retry.
    EXPECT_EQ(book.used, QSet<QString>{"c@3"});
    book.reset({});
    EXPECT_EQ(book, AutoPrepRetries());
}

// ---- The model's automatic prep ----

class AutoPrep : public PrepModelTest {
protected:
    // Returns the meetings whose generation began, in log order. The log holds references and not
    // ids, so expected values have to go through Log::ref.
    std::vector<QString> started()
    {
        std::vector<QString> out;
        for (const auto &entry : events("generate.start"))
            out.push_back(entry.fields->value("meeting"));
        return out;
    }
};

TEST_F(AutoPrep, TheWindowPreparesMeetingsStartingWithinFifteenMinutes)
{
    QJsonObject allDay{{"id", "holiday"},
                       {"status", "confirmed"},
                       {"summary", "holiday"},
                       {"start", QJsonObject{{"date", "2026-03-02"}}},
                       {"end", QJsonObject{{"date", "2026-03-03"}}}};
    google.setEvents("primary", QJsonArray{allDay, event("now", kst(3, 2, 10)), event("in900", kst(3, 2, 10, 15)),
                                           event("in901", kst(3, 2, 10, 15, 1)),
                                           answered("declined", kst(3, 2, 10, 5), "declined")});
    // Keeps the declined meeting in the calendar list, so the test can show that the window itself
    // does not leave it out.
    defaults->set(AppSettings::Key::calendarSkipDeclined, false);
    auto &model = makePrep();
    await(model.refresh()); // ends with a tick
    settlePrep("primary|in900");
    const auto refs = started();
    // At 10:00 the window excludes a meeting starting that very moment, includes one exactly 900
    // seconds away and excludes one at 901. All-day events are passed over. The order follows
    // start times: 10:05 comes before 10:15, although the calendar listed them the other way
    // round.
    EXPECT_EQ(refs, (std::vector<QString>{Log::ref("primary|declined"), Log::ref("primary|in900")}));
    ASSERT_TRUE(stateOf("primary|in900"));
    EXPECT_TRUE(stateOf("primary|in900")->isReady());

    // Later ticks start nothing again; a minute on, the 901-second meeting comes in.
    model.tick();
    EXPECT_EQ(started().size(), 2u);
    // One second brings "in901" from 901 to exactly 900 seconds away, just inside the window.
    clock->advance(std::chrono::seconds(1));
    model.tick();
    EXPECT_EQ(started().size(), 3u);
    settlePrep("primary|in901");
}

TEST_F(AutoPrep, NothingStartsWithoutTheAIServiceOrAnAccount)
{
    google.setEvents("primary", QJsonArray{event("soon", kst(3, 2, 10, 10))});
    // The meeting at 10:10 is well inside the window, so the missing AI client is what holds it
    // back.
    ai->client = false;
    auto &model = makePrep();
    await(model.refresh());
    EXPECT_TRUE(started().empty());
    EXPECT_FALSE(model.hasKavriKey());
}

TEST_F(AutoPrep, AFailedAutomaticNoteIsRetriedFromTheBookOnly)
{
    google.setEvents("primary", QJsonArray{event("soon", kst(3, 2, 10, 10))});
    // Only the first attempt fails; the retry finds the queue empty and succeeds.
    outcomes.push_back({std::nullopt, serverError(503)});
    auto &model = makePrep();
    await(model.refresh());
    const QString id = "primary|soon";
    settlePrep(id);
    ASSERT_TRUE(stateOf(id)->isFailed());
    EXPECT_EQ(started().size(), 1u);

    // The window does not start a failed meeting again.
    clock->advance(std::chrono::seconds(119));
    // The retry is booked for 10:02 and this is one second earlier. The meeting is still inside
    // the window, so a second start here would mean the failed state was ignored.
    model.tick();
    EXPECT_EQ(started().size(), 1u);

    clock->advance(std::chrono::seconds(1));
    model.tick();
    EXPECT_EQ(events("auto.retry").size(), 1u);
    settlePrep(id);
    EXPECT_TRUE(stateOf(id)->isReady());
    EXPECT_TRUE(model.autoPrepRetries().due.empty());
}

TEST_F(AutoPrep, ADueRetryWaitsWhileTheAIServiceIsAwayAndIsDroppedOnceTheMeetingBegan)
{
    google.setEvents("primary", QJsonArray{event("soon", kst(3, 2, 10, 10)), event("later", kst(3, 2, 10, 14))});
    outcomes.push_back({std::nullopt, offline()});
    outcomes.push_back({std::nullopt, offline()});
    auto &model = makePrep();
    await(model.refresh());
    settlePrep("primary|soon");
    settlePrep("primary|later");
    // Both failed at 10:00 and are due at 10:02.
    ASSERT_EQ(model.autoPrepRetries().due.size(), 2u);

    // Signed out: the retries stay booked.
    model.publishGoogleAccount(false, me, {});
    clock->advance(std::chrono::seconds(600)); // 10:10: "soon" has begun
    model.tick();
    // Taking due keys removes them, so the tick must not touch the book while signed out, or these
    // retries would be lost.
    EXPECT_EQ(model.autoPrepRetries().due.size(), 2u);

    model.publishGoogleAccount(true, me, {});
    model.tick();
    // "soon" began and is dropped; "later" is retried.
    const auto retried = events("auto.retry");
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0].fields->value("meeting"), Log::ref("primary|later"));
    EXPECT_TRUE(model.autoPrepRetries().due.empty());
    settlePrep("primary|later");
}

TEST_F(AutoPrep, TheNetworkComingBackBringsRetriesForward)
{
    google.setEvents("primary", QJsonArray{event("soon", kst(3, 2, 10, 10))});
    outcomes.push_back({std::nullopt, offline()});
    outcomes.push_back({std::nullopt, offline()});
    auto &model = makePrep();
    await(model.refresh());
    const QString id = "primary|soon";
    settlePrep(id);
    clock->advance(std::chrono::seconds(120));
    model.tick();
    settlePrep(id);
    const Meeting m = model.meetings()[0];
    // The second failure happened at 10:02 and doubled the wait, putting the next try at 10:06.
    EXPECT_EQ(model.prepRetryWait(m, clock->now()), 240);

    model.networkRestored(clock->now());
    // The clock has not moved since that failure, so this tick can only run the retry because it
    // was brought forward to now.
    model.tick();
    settlePrep(id);
    EXPECT_TRUE(stateOf(id)->isReady());
}

TEST_F(AutoPrep, AnEditedMeetingDropsItsBookedRetry)
{
    google.setEvents("primary", QJsonArray{event("soon", kst(3, 2, 10, 10))});
    outcomes.push_back({std::nullopt, offline()});
    auto &model = makePrep();
    await(model.refresh());
    settlePrep("primary|soon");
    ASSERT_EQ(model.autoPrepRetries().due.size(), 1u);

    // Moved to 10:12: a new alert key, so the window may prepare it again.
    google.setEvents("primary", QJsonArray{event("soon", kst(3, 2, 10, 12))});
    // The clock still reads 10:00 while the old retry was due at 10:02, so the second start comes
    // from the window and not from the book.
    await(model.refresh());
    settlePrep("primary|soon");
    EXPECT_EQ(started().size(), 2u);
    EXPECT_EQ(model.autoPrepRetries().due.size(), 0u);
    EXPECT_TRUE(stateOf("primary|soon")->isReady());
}

// This path has no fifteen-minute limit: a meeting six hours ahead is prepared at once. Unlike the
// window, it refuses declined meetings.
TEST_F(AutoPrep, NextUpPreparesAtOnceButNeverADeclinedOrAllDayMeeting)
{
    auto &model = makePrep();
    Meeting declined = meeting("declined", kst(3, 2, 14));
    declined.selfResponse = QStringLiteral("declined");
    Meeting allDay = meeting("allday", kst(3, 2, 0));
    allDay.isAllDay = true;
    model.prepareNextUp(declined);
    model.prepareNextUp(allDay);
    EXPECT_TRUE(started().empty());

    // Under way since 9:45: prepared while it runs, with a negative lead.
    const Meeting running = meeting("running", kst(3, 2, 9, 45));
    model.prepareNextUp(running);
    settlePrep(running.id);
    const auto nextUp = events("auto.next_up");
    ASSERT_EQ(nextUp.size(), 1u);
    EXPECT_EQ(nextUp[0].fields->value("lead_min"), "-15");

    // Once attempted, not again, even after its state is gone.
    model.clearPrepNotes();
    // Clearing may finish later, so wait until the notes are really gone.
    ASSERT_TRUE(spinUntil([&] { return model.prep().isEmpty(); }));
    const Meeting later = meeting("later", kst(3, 2, 16));
    model.prepareNextUp(later);
    settlePrep(later.id);
    model.prepareNextUp(later);
    // The two events are "running" and the first call for "later"; the repeated call adds none.
    EXPECT_EQ(events("auto.next_up").size(), 2u);
}

// A new day is a new date: a time-zone change that keeps the date (Seoul to
// Shanghai) forgets nothing of the day; one that changes it does.
TEST_F(AutoPrep, OnlyAZoneChangeThatChangesTheDateStartsANewDay)
{
    struct Case {
        const char *zone;
        bool newDay;
    };
    // The clock's 10:00 in Seoul is 09:00 on the same date in Shanghai, but 20:00 on 1 March in
    // New York.
    for (const Case c : {Case{"Asia/Shanghai", false}, Case{"America/New_York", true}}) {
        SCOPED_TRACE(c.zone);
        zone = seoul();
        // Flush before clearing, so that late entries from the previous pass cannot be counted in
        // this one.
        log.flushed();
        log.clear();
        auto &model = makePrep();
        const Meeting later = meeting("later", kst(3, 2, 16));
        model.prepareNextUp(later);
        settlePrep(later.id);
        // Its note gone, only the record of the attempt keeps it from another.
        AppModelViewPeer::setPrep(model, later.id, std::nullopt);
        model.prepareNextUp(later);
        const size_t before = events("auto.next_up").size();
        ASSERT_EQ(before, 1u);

        zone = QTimeZone(c.zone);
        AppModelViewPeer::setZone(model, zone);
        model.tick();
        // The day's start moves even when the date does not: midnight on 2 March is 15:00 UTC the
        // day before in Seoul and 16:00 UTC in Shanghai. Comparing these instants to detect a new
        // day would therefore be wrong; the dates must be compared.
        EXPECT_EQ(model.currentDay(), clock->now().toTimeZone(zone).date().startOfDay(zone).toUTC())
            << "the day starts where the new zone starts it";
        // The record of automatic attempts goes only with the date.
        model.prepareNextUp(later);
        settlePrep(later.id);
        EXPECT_EQ(events("auto.next_up").size(), before + (c.newDay ? 1 : 0));
        settle();
    }
}

TEST_F(AutoPrep, ANewDayKeepsOnlyRetriesOfMeetingsStillAhead)
{
    google.setEvents("primary", QJsonArray{event("soon", kst(3, 2, 10, 10))});
    auto &model = makePrep();
    await(model.refresh());
    // "soon" has to finish before the failures are queued, or it would use up one of them.
    settlePrep("primary|soon");
    outcomes.push_back({std::nullopt, offline()});
    outcomes.push_back({std::nullopt, offline()});
    model.generatePrep(meeting("tomorrow", kst(3, 3, 9)), false, false, true);
    model.generatePrep(meeting("tonight", kst(3, 2, 23, 50)), false, false, true);
    settlePrep("primary|tomorrow");
    settlePrep("primary|tonight");
    ASSERT_EQ(model.autoPrepRetries().due.size(), 2u);

    // The new day's tick forgets tonight's retry; tomorrow's, overdue by now, runs.
    clock->set(kst(3, 3, 0, 1));
    model.tick();
    const auto retried = events("auto.retry");
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0].fields->value("meeting"), Log::ref("primary|tomorrow"));
    EXPECT_TRUE(model.autoPrepRetries().due.empty());
    settlePrep("primary|tomorrow");
    settle();
}

} // namespace
