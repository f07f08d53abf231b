/*
 * Drives an AppModel through making, showing and storing the briefs of single days, with the
 * clock, calendar answers, brief builder and alerts in the test's hands. A test sets the clock and
 * runs a refresh or a tick; if a brief is due, the request waits in `briefs.calls` until
 * `briefs.finish` answers it, while an answer queued in `briefs.immediate` is used at once. The
 * tests then compare the model's state, the log, the notifications and the stored value. The clock
 * has to be set before the refresh or tick that judges by it. Calls, alerts and defaults outlive a
 * model rebuilt within one test, so loops clear what they count.
 */
#include "AppModelSearchPeer.h"

#include "Services/AI/KavriClient.h"
#include "Services/AI/MorningBriefService.h"

#include <QJsonDocument>

using namespace AppTest;
using namespace std::chrono_literals;
using Reason = MorningBriefService::EmptyReason;

namespace {

// The key of 2 March in briefsByDay and in the stored map. It stands for today only while the
// clock is on that date, so tests that cross midnight use later keys.
const QString today = QStringLiteral("2026-03-02");

class Brief : public OrchestrationTest {
protected:
    // A signed-in model whose refresh at `at` found these events; the refresh's closing tick ran.
    AppModel &refreshedAt(const QDateTime &at, const QJsonArray &events = QJsonArray{event("a", kst(3, 2, 10))})
    {
        // The clock comes first because the closing tick of the refresh compares it with the
        // brief's time. The reference returned points into the fixture's `model`, so take it anew
        // after each call.
        clock->set(at);
        google.setEvents("primary", events);
        auto &model = makeSignedIn();
        await(model.refresh());
        return model;
    }
    // Time jumps straight to `at` with a single tick, so nothing happens for the minutes skipped.
    // Draining afterwards lets queued work finish before the caller checks the result.
    void tickAt(const QDateTime &at)
    {
        clock->set(at);
        model->tick();
        drainEvents();
    }
    // Reads the defaults and not the model, so it shows what a relaunch would find. With no value
    // stored it gives an empty map, not a failure.
    QMap<QString, DailyBrief> stored()
    {
        const auto value = defaults->value(StoredBriefs::key);
        return value ? StoredBriefs::decode(value->toByteArray()) : QMap<QString, DailyBrief>{};
    }
    static QSet<QString> days(std::initializer_list<QString> keys) { return QSet<QString>(keys); }
};

// ---- The automatic brief ----

TEST_F(Brief, MadeOnceADayFromTheConfiguredTime)
{
    // At 06:59 the day is refreshed but the brief is one minute early. The tick at 07:00 then
    // needs no further refresh to ask for it.
    auto &model = refreshedAt(kst(3, 2, 6, 59));
    EXPECT_TRUE(briefs.calls.empty());

    tickAt(kst(3, 2, 7, 0));
    ASSERT_EQ(briefs.calls.size(), 1u);
    EXPECT_EQ(briefs.calls[0].day, kst(3, 2, 7, 0));
    EXPECT_EQ(ids(briefs.calls[0].meetings), std::vector<QString>{"a"});
    // A missing op becomes an empty string here, so it fails the check instead of throwing.
    EXPECT_TRUE(briefs.calls[0].context.op.value_or("").startsWith("brief-"));
    EXPECT_EQ(model.briefGeneratingDays(), days({today}));
    // The card opens when the work starts, before there is a brief to put in it.
    EXPECT_EQ(model.briefExpandedDays(), days({today}));

    briefs.finish(generated(today));
    EXPECT_EQ(model.briefsByDay().keys(), QStringList{today});
    EXPECT_EQ(model.dailyBrief(), generated(today).brief);
    EXPECT_TRUE(model.briefGeneratingDays().isEmpty());
    EXPECT_TRUE(model.briefUnseen());
    ASSERT_EQ(alerts->briefNotifications.size(), 1u);
    EXPECT_EQ(alerts->briefNotifications[0].day, today);
    EXPECT_EQ(stored().keys(), QStringList{today});
    const auto ok = logged("generate.ok");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].cat, Log::Category::brief);
    // The whole map is compared, so a field added to or dropped from the log entry fails here. The
    // test clock stands still between request and answer, which fits the "ms" of 0.
    EXPECT_EQ(*ok[0].fields, (QMap<QString, QString>{{"meetings", "1"},
                                                      {"focus", "2"},
                                                      {"sources", "0"},
                                                      {"ms", "0"},
                                                      {"notify", "true"}}));
    // The brief is found by search.
    for (int i = 0; i < 3; ++i) {
        // Each round waits for the index and then runs queued events, so index work queued by one
        // round can be done in the next before the search looks for the brief.
        await(searchIndex->noteDates({}));
        drainEvents();
    }
    EXPECT_EQ(await(searchIndex->search("Book a car", 20, clock->now())).size(), 1);

    // Today's brief exists by now, so a later tick past 07:00 must leave the count at one.
    tickAt(kst(3, 2, 7, 5));
    EXPECT_EQ(briefs.calls.size(), 1u);
}

TEST_F(Brief, NoAutomaticBriefWhenOffOrBeforeTheDaysFirstRefresh)
{
    defaults->set(AppSettings::Key::briefEnabled, false);
    refreshedAt(kst(3, 2, 8));
    tickAt(kst(3, 2, 9));
    EXPECT_TRUE(briefs.calls.empty());

    // Yesterday's refresh does not count for today.
    defaults->set(AppSettings::Key::briefEnabled, true);
    // The only event lies on 2 March, so the refresh at 23:00 on 1 March asks for nothing,
    // although that is long after 07:00.
    refreshedAt(kst(3, 1, 23));
    EXPECT_TRUE(briefs.calls.empty());
    // It is past 07:00 on a new day, but no refresh has completed on 2 March, and the time alone
    // must not start a brief.
    tickAt(kst(3, 2, 8));
    EXPECT_TRUE(briefs.calls.empty());
}

TEST_F(Brief, DaysWithoutAttendedMeetings)
{
    // Neither event counts as attended: one is an all-day event, the other was declined. The end
    // date of an all-day event is exclusive, so this one covers 2 March alone.
    const QJsonArray empty{
        QJsonObject{{"id", "holiday"}, {"status", "confirmed"}, {"summary", "Holiday"},
                    {"start", QJsonObject{{"date", "2026-03-02"}}}, {"end", QJsonObject{{"date", "2026-03-03"}}}},
        answered("declined", kst(3, 2, 15), "declined")};
    refreshedAt(kst(3, 2, 8), empty);
    EXPECT_TRUE(briefs.calls.empty());
    tickAt(kst(3, 2, 8, 5));
    EXPECT_TRUE(briefs.calls.empty()); // the day was decided

    // The model above has already decided this day, so the changed setting is tried on a newly
    // built one at the same time of day.
    defaults->set(AppSettings::Key::briefSkipEmptyDays, false);
    auto &model = refreshedAt(kst(3, 2, 8), empty);
    ASSERT_EQ(briefs.calls.size(), 1u);
    briefs.finish(generated(today, Reason::noMeetings));
    EXPECT_TRUE(model.briefsByDay().contains(today));
    // An empty brief made for want of meetings still counts as news, unlike one made empty by a
    // failure in AFailedAttemptIsTriedAgainTenMinutesLater.
    EXPECT_TRUE(model.briefUnseen());
    const auto emptyLog = logged("generate.empty");
    ASSERT_EQ(emptyLog.size(), 1u);
    EXPECT_EQ(field(emptyLog[0], "reason"), "no_meetings");
    EXPECT_FALSE(emptyLog[0].fields->contains("sources"));
}

TEST_F(Brief, OnlyMorningBriefsNotify)
{
    // The first two cases fix the limit: 10:59 still notifies and 11:00 no longer does. In each
    // case the brief is made and marked unseen; just the desktop notification is held back.
    const struct {
        const char *name;
        QDateTime at;
        bool notifySetting;
        bool quiet;
        size_t notifications;
    } cases[] = {
        {"10:59", kst(3, 2, 10, 59), true, false, 1},
        {"11:00", kst(3, 2, 11, 0), true, false, 0},
        {"notifications off", kst(3, 2, 8), false, false, 0},
        {"the desktop asks for quiet", kst(3, 2, 8), true, true, 0},
    };
    for (const auto &c : cases) {
        defaults->set(AppSettings::Key::briefNotify, c.notifySetting);
        quiet = c.quiet;
        // The alerts and recorded calls belong to the fixture and outlive the model, so without
        // clearing them the counts of one case would run into the next.
        alerts->briefNotifications.clear();
        briefs.calls.clear();
        auto &model = refreshedAt(c.at);
        ASSERT_EQ(briefs.calls.size(), 1u) << c.name;
        briefs.finish(generated(today));
        EXPECT_TRUE(model.briefUnseen()) << c.name;
        EXPECT_EQ(alerts->briefNotifications.size(), c.notifications) << c.name;
    }

    // Regenerating from the card never notifies.
    defaults->set(AppSettings::Key::briefNotify, true);
    quiet = false;
    alerts->briefNotifications.clear();
    // The clock still stands at 08:00 from the last case, with notifications on and no quiet asked
    // for, so neither setting explains the silence.
    ASSERT_TRUE(model->generateBrief(kst(3, 2, 11), model->meetings(), false));
    briefs.finish(generated(today));
    EXPECT_TRUE(alerts->briefNotifications.empty());
}

TEST_F(Brief, AFailedAttemptIsTriedAgainTenMinutesLater)
{
    auto &model = refreshedAt(kst(3, 2, 8));
    ASSERT_EQ(briefs.calls.size(), 1u);
    briefs.finish(generated(today, Reason::kavriFailed));
    // The empty brief is kept, but nothing new to see.
    EXPECT_TRUE(model.briefsByDay().contains(today));
    EXPECT_FALSE(model.briefUnseen());
    EXPECT_TRUE(alerts->briefNotifications.empty());
    // The wait counts from the failure: 08:00 plus ten minutes. The two ticks below test both
    // sides of it, 08:09:59 without a call and 08:10:00 with one.
    EXPECT_EQ(AppModelSearchPeer::briefRetryAfter(model), kst(3, 2, 8, 10));
    EXPECT_EQ(field(logged("generate.empty").at(0), "reason"), "kavri_failed");

    tickAt(kst(3, 2, 8, 9).addSecs(59));
    EXPECT_EQ(briefs.calls.size(), 1u);
    tickAt(kst(3, 2, 8, 10));
    ASSERT_EQ(briefs.calls.size(), 2u);
    briefs.finish(generated(today));
    EXPECT_TRUE(model.dailyBrief()->summary);
    EXPECT_TRUE(model.briefUnseen());
}

TEST_F(Brief, ABriefMadeDueByAnEventStartsWithinATick)
{
    // Each case starts the app after the brief's time in a state where no brief is coming soon,
    // then lets one event make it due.
    struct Case {
        const char *name;
        bool enabledAtStart;
        // Before the event: the brief made at the start fails.
        bool failsFirst;
        std::function<void()> event;
    };
    const Case cases[] = {
        {"switched on after its time", false, false,
         [this] { defaults->set(AppSettings::Key::briefEnabled, true); }},
        {"the network returns after a failed brief", true, true,
         [this] {
             // Setting the line on, off and on again ends in a change from off to on whatever its
             // state was before, and that change is what counts as the network returning.
             networkLine->set(true);
             networkLine->set(false);
             networkLine->set(true);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        briefs.calls.clear();
        defaults->set(AppSettings::Key::briefEnabled, c.enabledAtStart);
        // Started at 9:00:10, two hours after the brief's time; the first refresh ends with a tick.
        clock->set(kst(3, 2, 9, 0, 10));
        google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 10))});
        account->signedIn = true;
        account->address = me;
        // This goes through start(), not refreshedAt, so that the model's own start-up signs in,
        // refreshes and schedules its ticks. Nothing is returned to await, hence the spin on
        // lastRefresh.
        make().start();
        ASSERT_TRUE(spinUntil([&] { return model->lastRefresh().has_value(); }));
        settle();
        ASSERT_EQ(briefs.calls.size(), c.enabledAtStart ? 1u : 0u);
        if (c.failsFirst)
            briefs.finish(generated(today, Reason::kavriFailed));
        // The count is taken after the failed first call, so the check below sees just the call
        // that the event brings about.
        const size_t before = briefs.calls.size();

        clock->advance(20s); // the next minute is 30 s away
        c.event();
        drainEvents();
        // The clock now reads 09:00:35. The next full minute is 09:01 and the retry of the brief
        // that failed at 09:00:10 is about ten minutes off, so neither explains a new call; the
        // event has to.
        clock->advance(5s);
        EXPECT_EQ(briefs.calls.size(), before + 1) << "not within 5 s of the event";
        // Answers whatever is still waiting, so that no request is open when the model goes away.
        for (auto &call : briefs.calls)
            if (!call.answer->isDone())
                call.answer->finish(generated(today));
        drainEvents();
        model.reset();
        // A stored brief would be loaded by the next case's start() and count as today's, and then
        // no new call would come.
        defaults->remove(StoredBriefs::key);
    }
}

TEST_F(Brief, AFailedRegenerationKeepsTheBriefShown)
{
    auto &model = refreshedAt(kst(3, 2, 8));
    briefs.finish(generated(today));
    // A copy, because the checks compare it with the model's brief after further answers have
    // arrived.
    const DailyBrief shown = *model.dailyBrief();
    // Both reasons mean an attempt that went wrong, so the good brief stays. Neither attempt
    // blocks the next: each generateBrief returns a task again once the one before has been
    // answered.
    for (const Reason reason : {Reason::kavriFailed, Reason::parseFailed}) {
        ASSERT_TRUE(model.generateBrief(kst(3, 2, 9), model.meetings(), false));
        briefs.finish(generated(today, reason));
        EXPECT_EQ(model.dailyBrief(), shown);
    }
    // A brief without a language model replaces it like a successful one.
    ASSERT_TRUE(model.generateBrief(kst(3, 2, 9), model.meetings(), false));
    briefs.finish(generated(today, Reason::noKavri));
    EXPECT_FALSE(model.dailyBrief()->summary);
}

TEST_F(Brief, ASignOutAnAccountChangeADayChangeOrAClearStoresNothing)
{
    // At 06:00 no brief exists or is under way, so what a case finds afterwards can come only from
    // its own request.
    auto &model = refreshedAt(kst(3, 2, 6)); // before the brief is due
    const struct {
        const char *name;
        std::function<void()> during;
        const char *reason;
    } cases[] = {
        {"sign-out", [&] { model.publishGoogleAccount(false, std::nullopt, {}); }, "account_changed"},
        {"another account", [&] { model.publishGoogleAccount(true, QStringLiteral("other@quorvanta.test"), {}); },
         "account_changed"},
        {"a clear", [&] { AppModelSearchPeer::cancelDailyBriefs(model); }, "account_changed"},
        {"the day ends", [&] { clock->set(kst(3, 3, 0, 0, 5)); }, "day_changed"},
    };
    for (const auto &c : cases) {
        // Undoes the case before: one signs out, one changes the address and one moves the clock
        // past midnight. The log is emptied too, since exactly one discarded entry is expected per
        // case.
        clock->set(kst(3, 2, 23, 59, 50));
        model.publishGoogleAccount(true, me, {});
        log.clear();
        const auto task = model.generateBrief(clock->now(), model.meetings(), true);
        ASSERT_TRUE(task) << c.name;
        // The change falls between request and answer, which is the gap under test. The task then
        // yields false, the sign that its brief was dropped.
        c.during();
        briefs.finish(generated(today));
        EXPECT_FALSE(await(task->wait())) << c.name;
        EXPECT_TRUE(model.briefsByDay().isEmpty()) << c.name;
        EXPECT_FALSE(model.briefUnseen()) << c.name;
        EXPECT_TRUE(model.briefGeneratingDays().isEmpty()) << c.name;
        EXPECT_TRUE(alerts->briefNotifications.empty()) << c.name;
        EXPECT_FALSE(defaults->hasStoredValue(StoredBriefs::key)) << c.name;
        const auto discarded = logged("generate.discarded");
        ASSERT_EQ(discarded.size(), 1u) << c.name;
        EXPECT_EQ(field(discarded[0], "reason"), c.reason) << c.name;
    }
}

TEST_F(Brief, MidnightDropsOnlyTodaysBriefAndClosesItsEmptyCard)
{
    auto &model = refreshedAt(kst(3, 2, 6)); // before the brief is due
    // What counts is whether the brief was for the current day when asked for. Each case is asked
    // for at 23:59:50 and answered at 00:00:05, and just the one for 2 March is out of date by
    // then.
    const struct {
        const char *name;
        QDateTime date;
        QString key;
        bool stored;
    } cases[] = {
        {"tomorrow", kst(3, 3, 9), QStringLiteral("2026-03-03"), true},
        {"a regeneration of the day before", kst(3, 1, 9), QStringLiteral("2026-03-01"), true},
        {"today", kst(3, 2, 23, 59, 50), today, false},
    };
    for (const auto &c : cases) {
        // Moves the clock back over midnight, as the case before left it on 3 March.
        clock->set(kst(3, 2, 23, 59, 50));
        const auto task = model.generateBrief(c.date, {}, false);
        ASSERT_TRUE(task) << c.name;
        clock->set(kst(3, 3, 0, 0, 5));
        briefs.finish(generated(c.key));
        EXPECT_EQ(await(task->wait()), c.stored) << c.name;
        EXPECT_EQ(model.briefsByDay().contains(c.key), c.stored) << c.name;
        // A card stays open only with a brief in it.
        EXPECT_EQ(model.briefExpandedDays().contains(c.key), c.stored) << c.name;
        EXPECT_EQ(stored().contains(c.key), c.stored) << c.name;
    }
}

TEST_F(Brief, OneTaskPerDayAndTheCardToggles)
{
    auto &model = make();
    // Signed out: nothing at all.
    model.toggleBrief(kst(3, 2, 10), {});
    EXPECT_TRUE(briefs.calls.empty());
    EXPECT_TRUE(model.briefExpandedDays().isEmpty());

    model.publishGoogleAccount(true, me, {});
    // Toggling a day that has no brief does two things: it opens the card and asks for the brief.
    model.toggleBrief(kst(3, 3, 10), {meeting("t", kst(3, 3, 9))});
    ASSERT_EQ(briefs.calls.size(), 1u);
    // The hour differs from the pending request, 12:00 against 10:00, but the day is the same.
    // Requests are matched by day, so this one gets no task.
    EXPECT_EQ(model.generateBrief(kst(3, 3, 12), {}, false), std::nullopt);
    EXPECT_EQ(briefs.calls.size(), 1u);
    EXPECT_EQ(model.briefExpandedDays(), days({"2026-03-03"}));

    // Closing and opening the card while the brief is being made affects only the card; the
    // request goes on and no second one is sent.
    model.toggleBrief(kst(3, 3, 10), {});
    EXPECT_TRUE(model.briefExpandedDays().isEmpty());
    model.toggleBrief(kst(3, 3, 10), {});
    EXPECT_EQ(model.briefExpandedDays(), days({"2026-03-03"}));
    EXPECT_EQ(briefs.calls.size(), 1u);

    briefs.finish(generated("2026-03-03"));
    // Another day's brief is no news for today.
    EXPECT_FALSE(model.briefUnseen());
    // Today has no brief here, so there is nothing to mark and no seen day is written.
    model.markBriefSeen();
    EXPECT_FALSE(defaults->hasStoredValue(StoredBriefs::seenDayKey));
}

TEST_F(Brief, SeenAndUnseen)
{
    auto &model = refreshedAt(kst(3, 2, 8));
    briefs.finish(generated(today));
    ASSERT_TRUE(model.briefUnseen());
    model.toggleBrief(kst(3, 2, 8), model.meetings()); // collapses the open card, and counts as seen
    EXPECT_FALSE(model.briefUnseen());
    EXPECT_EQ(defaults->string(StoredBriefs::seenDayKey), today);

    // Tomorrow's brief, made today, becomes news when tomorrow comes.
    briefs.immediate.push_back(generated("2026-03-03"));
    ASSERT_TRUE(model.generateBrief(kst(3, 3, 8), {}, false));
    EXPECT_FALSE(model.briefUnseen());
    // The seen day is still 2 March, so once the date is 3 March the brief waiting for it counts
    // as unseen, with no new brief made.
    tickAt(kst(3, 3, 0, 0, 5));
    EXPECT_TRUE(model.briefUnseen());
}

TEST_F(Brief, TheDefaultBuilderGivesTheDaysNumbersWithoutAnAIServer)
{
    // With a server configured, the default builder could return a summary, and the checks for
    // "no_kavri" below would not hold.
    if (KavriClient::fromSettings(*defaults))
        GTEST_SKIP() << "this build configures an AI server";
    clock->set(kst(3, 2, 8));
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 10), 60)});
    auto d = deps();
    // Without a builder passed in, the model falls back on its own. That one answers later and not
    // through `briefs.calls`, so the test spins until the brief appears.
    d.briefBuilder = nullptr;
    model = std::make_unique<AppModel>(d);
    model->publishGoogleAccount(true, me, {});
    await(model->refresh());
    ASSERT_TRUE(spinUntil([&] { return model->dailyBrief().has_value(); }));

    const DailyBrief brief = *model->dailyBrief();
    EXPECT_EQ(brief.day, today);
    EXPECT_FALSE(brief.summary);
    EXPECT_EQ(brief.stats.count, 1);
    // The sole meeting was given a length of 60 minutes, so count and total come straight from the
    // calendar and need no language model.
    EXPECT_EQ(brief.stats.totalMinutes, 60);
    EXPECT_TRUE(model->briefUnseen());
    const auto empty = logged("generate.empty");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(field(empty[0], "reason"), "no_kavri");
}

// ---- Stored briefs ----

TEST_F(Brief, StoredBriefsReadBackAfterARelaunch)
{
    {
        auto &first = refreshedAt(kst(3, 2, 8));
        briefs.finish(generated(today));
        // The second brief has no summary, which shows that such a brief is stored and read back
        // like a full one.
        briefs.immediate.push_back(generated("2026-03-03", Reason::noKavri));
        first.generateBrief(kst(3, 3, 8), {}, false);
        // From here the defaults are the only link between the models. Everything the next one
        // knows of the briefs was read from there by start().
        model.reset();
    }

    auto &second = make();
    second.start();
    EXPECT_EQ(second.briefsByDay().keys(), (QStringList{today, "2026-03-03"}));
    EXPECT_EQ(second.dailyBrief(), generated(today).brief);
    EXPECT_TRUE(second.briefUnseen());
    // An unseen brief for today opens its card at start-up. The third model finds the seen day
    // stored and leaves the card closed.
    EXPECT_EQ(second.briefExpandedDays(), days({today}));
    second.markBriefSeen();
    model.reset();

    auto &third = make();
    third.start();
    EXPECT_EQ(third.briefsByDay().size(), 2);
    EXPECT_FALSE(third.briefUnseen());
    EXPECT_TRUE(third.briefExpandedDays().isEmpty());
}

TEST_F(Brief, StoredValuesOfEveryShape)
{
    // Missing sources differ from an empty list. A brief with a summary but no sources value is
    // left out on loading, whereas one without a summary loads.
    DailyBrief withoutSources = dailyBrief("2026-03-01");
    withoutSources.sources.reset();
    const DailyBrief withoutSummary = dailyBrief("2026-03-03", std::nullopt);
    const auto encoded = [](const QMap<QString, DailyBrief> &briefs) { return StoredBriefs::encode(briefs); };
    // `damaged` marks values that cannot be read as either form, and those are logged. A readable
    // value whose brief is left out gives no keys either but counts as sound.
    const struct {
        const char *name;
        QByteArray value;
        QStringList keys;
        bool damaged;
    } cases[] = {
        {"the map", encoded({{today, dailyBrief(today)}, {"2026-03-03", withoutSummary}}), {today, "2026-03-03"}, false},
        {"the older single brief", QJsonDocument(dailyBrief(today).toJSON()).toJson(), {today}, false},
        {"a summary without sources is made again", encoded({{"2026-03-01", withoutSources}}), {}, false},
        {"not JSON", "{\"2026-03-02\": {\"day\"", {}, true},
        {"neither form", "[1, 2]", {}, true},
    };
    for (const auto &c : cases) {
        defaults->set(StoredBriefs::key, c.value);
        log.clear();
        auto &model = make();
        AppModelSearchPeer::loadStoredBrief(model);
        EXPECT_EQ(model.briefsByDay().keys(), c.keys) << c.name;
        EXPECT_EQ(logged("stored.decode_failed").size(), c.damaged ? 1u : 0u) << c.name;
        // A damaged value stays until the next save replaces it.
        EXPECT_EQ(defaults->value(StoredBriefs::key)->toByteArray(), c.value) << c.name;
    }
}

TEST_F(Brief, TheStoredWindowIsSevenDaysBackAndFourteenAhead)
{
    auto &model = makeSignedIn();
    // With today at 2 March, seven days back is 23 February and fourteen ahead is 16 March. The
    // other two dates lie one day outside: the model holds them for now, but the store does not.
    for (const QString day : {"2026-02-22", "2026-02-23", "2026-03-16", "2026-03-17"}) {
        briefs.immediate.push_back(generated(day));
        const QDateTime at = QDate::fromString(day, Qt::ISODate).startOfDay(zone).addSecs(9 * 3600);
        ASSERT_TRUE(model.generateBrief(at, {}, false));
    }
    EXPECT_EQ(model.briefsByDay().size(), 4);
    EXPECT_EQ(stored().keys(), (QStringList{"2026-02-23", "2026-03-16"}));
}

// Day after day the model keeps the briefs the store keeps, not one more per day.
TEST_F(Brief, ANewDayForgetsTheBriefsThatLeftTheStoredWindow)
{
    // At 06:00 no automatic brief is due, so the four below are all there is.
    auto &model = refreshedAt(kst(3, 2, 6));
    for (const QString day : {"2026-02-23", "2026-02-24", "2026-03-02", "2026-03-16"}) {
        briefs.immediate.push_back(generated(day));
        const QDateTime at = QDate::fromString(day, Qt::ISODate).startOfDay(zone).addSecs(9 * 3600);
        ASSERT_TRUE(model.generateBrief(at, {}, false));
    }
    drainEvents();
    ASSERT_EQ(model.briefsByDay().size(), 4);
    // Making a brief opens its card.
    ASSERT_EQ(model.briefExpandedDays(), days({"2026-02-23", "2026-02-24", today, "2026-03-16"}));

    // Within the day nothing goes.
    tickAt(kst(3, 2, 23, 59));
    EXPECT_EQ(model.briefsByDay().size(), 4);

    // The next day the window runs from 02-24 to 03-17.
    tickAt(kst(3, 3, 0, 0, 5));
    // 23 February is now eight days back and goes, along with its open card. 2 March is no longer
    // today but lies inside the window, so it stays.
    EXPECT_EQ(model.briefsByDay().keys(), (QStringList{"2026-02-24", "2026-03-02", "2026-03-16"}));
    EXPECT_EQ(model.briefExpandedDays(), days({"2026-02-24", today, "2026-03-16"}));

    // A week on the window starts at 03-03.
    tickAt(kst(3, 10, 0, 0, 5));
    EXPECT_EQ(model.briefsByDay().keys(), (QStringList{"2026-03-16"}));
}

TEST_F(Brief, TheAccountResetForgetsEveryBrief)
{
    auto &model = refreshedAt(kst(3, 2, 8));
    briefs.finish(generated(today));
    // Marking it seen writes the seen day, without which the check that the reset removes that key
    // would prove nothing.
    model.markBriefSeen();
    AppModelSearchPeer::forgetBriefs(model);
    EXPECT_TRUE(model.briefsByDay().isEmpty());
    EXPECT_TRUE(model.briefExpandedDays().isEmpty());
    EXPECT_FALSE(model.briefUnseen());
    EXPECT_FALSE(defaults->hasStoredValue(StoredBriefs::key));
    EXPECT_FALSE(defaults->hasStoredValue(StoredBriefs::seenDayKey));
    // The day is no longer decided: the next tick makes today's brief again.
    tickAt(kst(3, 2, 8, 5));
    // One call came from the refresh at 08:00, the other from the tick after the reset.
    EXPECT_EQ(briefs.calls.size(), 2u);
}

} // namespace

namespace {

// Santiago's clocks jump from 00:00 to 01:00 on 6 September 2026: that day
// has no midnight.
QDateTime santiago(int day, int hour, int minute = 0)
{
    // Takes local wall time and gives the instant in UTC. The offset changes with the jump: 23:30
    // on the 5th is 03:30 UTC and 01:05 on the 6th is 04:05 UTC, just 35 minutes later.
    return QDateTime(QDate(2026, 9, day), QTime(hour, minute), QTimeZone("America/Santiago")).toUTC();
}

TEST_F(Brief, ADayThatStartsInADaylightSavingGapGetsItsBriefOnce)
{
    zone = QTimeZone("America/Santiago");
    clock->set(santiago(5, 23, 30));
    google.setEvents("primary", QJsonArray{event("a", santiago(6, 10))});
    auto &model = makeSignedIn();
    await(model.refresh());
    // Drops anything asked for on the 5th, so the counts below concern the 6th alone.
    briefs.calls.clear();

    // The tick after the jump sees the new day and refreshes it; its brief is
    // due at 07:00 local.
    tickAt(santiago(6, 1, 5));
    settle();
    // An empty optional compares less than any value, so this fails both for an old refresh and
    // for none at all.
    ASSERT_GE(model.lastRefresh(), santiago(6, 1, 0));
    tickAt(santiago(6, 6, 59));
    EXPECT_TRUE(briefs.calls.empty());
    tickAt(santiago(6, 7, 0));
    ASSERT_EQ(briefs.calls.size(), 1u);
    briefs.finish(generated(QStringLiteral("2026-09-06")));
    EXPECT_EQ(model.briefsByDay().keys(), QStringList{"2026-09-06"});
    EXPECT_TRUE(model.briefUnseen());
    // An hour on, the day must still be recognised as the one whose brief was made, although it
    // began at 01:00.
    tickAt(santiago(6, 8, 0));
    EXPECT_EQ(briefs.calls.size(), 1u);
}

} // namespace
