#include "AppModelPrepFixture.h"

#include "Auth/AuthError.h"

using namespace AppTest;

namespace {

class Prep : public PrepModelTest {
protected:
    // A model whose refresh fetched one meeting, with a generation of that
    // meeting's note started and held at the gate.
    Meeting fetchAndHoldARun()
    {
        google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
        auto &model = makePrep();
        await(model.refresh());
        EXPECT_EQ(model.meetings().size(), 1u);
        const Meeting m = model.meetings().at(0);
        gate.open = false;
        model.generatePrep(m, false, false, false);
        EXPECT_TRUE(stateOf(m.id)->isLoading());
        return m;
    }
};

TEST_F(Prep, AGenerationGoesFromLoadingToReadyAndIgnoresRepeats)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    gate.open = false;
    model.generatePrep(m, false, false, false);
    ASSERT_TRUE(stateOf(m.id));
    EXPECT_TRUE(stateOf(m.id)->isLoading());

    // A second request while loading does nothing and logs nothing.
    model.generatePrep(m, false, false, false);
    EXPECT_EQ(events("generate.start").size(), 1u);

    gate.release();
    settlePrep(m.id);
    ASSERT_TRUE(stateOf(m.id)->isReady());
    EXPECT_EQ(stateOf(m.id)->note()->text, "Note for sync.");
    EXPECT_EQ(stateOf(m.id)->note()->version, AppModel::prepVersionTag(m));
    EXPECT_EQ(generations, 1);

    const auto ok = events("generate.ok");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].fields->value("meeting"), Log::ref(m.id));
    EXPECT_EQ(ok[0].fields->value("chars"), "14");
    EXPECT_EQ(ok[0].fields->value("op"), "prep-" + Log::ref(m.id));
    EXPECT_FALSE(ok[0].fields->contains("warnings"));
}

TEST_F(Prep, AFailedForcedRegenerationKeepsTheNoteAndBooksNoRetry)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    const PrepNote shown = *stateOf(m.id)->note();

    outcomes.push_back({std::nullopt, offline()});
    model.generatePrep(m, true, false, false);
    settlePrep(m.id);
    ASSERT_TRUE(stateOf(m.id)->isReady());
    EXPECT_EQ(*stateOf(m.id)->note(), shown);
    EXPECT_EQ(model.regenerateFailures().value(m.id), Log::message(offline()));
    EXPECT_TRUE(model.autoPrepRetries().due.empty());
    EXPECT_EQ(events("regenerate.kept_previous").size(), 1u);

    // The next request clears the failure text.
    model.generatePrep(m, true, false, false);
    settlePrep(m.id);
    EXPECT_FALSE(model.regenerateFailures().contains(m.id));
}

TEST_F(Prep, FailuresShowTheirTextAndBookRetriesOnlyBeforeTheStart)
{
    struct Case {
        const char *name;
        bool automatic;
        std::exception_ptr error;
        QDateTime start;
        bool booked;
        bool offlineText;
    };
    const QDateTime later = kst(3, 2, 15);
    const QDateTime begun = kst(3, 2, 9, 50);
    const std::vector<Case> cases{
        {"manual offline before the start", false, offline(), later, true, true},
        {"manual offline after the start", false, offline(), begun, false, false},
        {"manual server error", false, serverError(503), later, false, false},
        {"automatic server error", true, serverError(503), later, true, false},
        {"automatic refusal", true, serverError(401), later, false, false},
        {"automatic not configured", true, std::make_exception_ptr(PrepError::missingAPIKey()), later, false, false},
    };
    auto &model = makePrep();
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Meeting m = meeting(QStringLiteral("m%1").arg(n++), c.start);
        const auto before = events("auto.retry_scheduled").size();
        outcomes.push_back({std::nullopt, c.error});
        model.generatePrep(m, false, false, c.automatic);
        settlePrep(m.id);
        ASSERT_TRUE(stateOf(m.id)->isFailed());
        EXPECT_EQ(stateOf(m.id)->failureText(),
                  c.offlineText ? QStringLiteral("Offline. The note will be made when you're back online.")
                                : Log::message(c.error));
        EXPECT_EQ(model.prepRetryWait(m, clock->now()).has_value(), c.booked);
        EXPECT_EQ(events("auto.retry_scheduled").size() - before, c.booked ? 1u : 0u);
        if (c.booked)
            EXPECT_EQ(*model.prepRetryWait(m, clock->now()), 120);
    }
    const auto failed = events("generate.failed");
    ASSERT_EQ(failed.size(), cases.size());
    EXPECT_EQ(failed[0].level, Log::Level::warning);
    EXPECT_EQ(failed[0].fields->value("offline"), "true");
    EXPECT_EQ(failed[2].level, Log::Level::error);
    EXPECT_EQ(failed[2].fields->value("http.status"), "503");
}

TEST_F(Prep, RetryWaitIsNegativeWhenOverdue)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    EXPECT_EQ(model.prepRetryWait(m, clock->now()), std::nullopt);
    outcomes.push_back({std::nullopt, offline()});
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    EXPECT_EQ(model.prepRetryWait(m, clock->now().addSecs(150)), -30);
    // A user's own request ends the pending retry.
    model.generatePrep(m, false, false, false);
    EXPECT_EQ(model.prepRetryWait(m, clock->now()), std::nullopt);
    settlePrep(m.id);
}

// A note that arrives for an account that is no longer the signed-in one is
// never shown, and the meeting does not stay loading: it shows again what it
// showed before the run.
TEST_F(Prep, ADiscardedNoteGivesBackThePreviousState)
{
    struct Case {
        const char *name;
        std::function<void(AppModel &)> change;
    };
    const std::vector<Case> cases{
        {"signed out", [](AppModel &m) { m.publishGoogleAccount(false, std::nullopt, {}); }},
        {"other account", [](AppModel &m) { m.publishGoogleAccount(true, QStringLiteral("other@x.test"), {}); }},
        {"signed out keeping the address", [](AppModel &m) { m.publishGoogleAccount(false, me, {}); }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto &model = makePrep();
        // A meeting of its own per case: the service keeps the notes of earlier cases.
        const Meeting m = meeting(QStringLiteral("sync%1").arg(n++), kst(3, 2, 15));
        outcomes.push_back({std::nullopt, serverError(500)});
        model.generatePrep(m, false, false, false);
        settlePrep(m.id);
        ASSERT_TRUE(stateOf(m.id)->isFailed());
        const PrepState before = *stateOf(m.id);

        gate.open = false;
        model.generatePrep(m, false, false, false);
        c.change(model);
        gate.release();
        ASSERT_TRUE(spinUntil([&] { return (log.flushed(), !log.withEvent("generate.discarded").empty()); }));
        drainEvents();
        EXPECT_EQ(stateOf(m.id), before);
        EXPECT_EQ(events("generate.discarded").back().fields->value("reason"), "account_changed");

        // Signed in again with the same account, the meeting can be asked for again.
        model.publishGoogleAccount(true, me, {});
        model.generatePrep(m, false, false, false);
        settlePrep(m.id);
        EXPECT_TRUE(stateOf(m.id)->isReady());
        this->model.reset();
        log.clear();
    }
}

TEST_F(Prep, TheReauthenticationPathStopsRunningPrepWork)
{
    const Meeting m = fetchAndHoldARun();
    auto &model = *this->model;
    ASSERT_TRUE(stateOf(m.id)->isLoading());

    tokens.failWith = std::make_exception_ptr(AuthError::reauthRequired());
    await(model.refresh());
    EXPECT_FALSE(model.isGoogleSignedIn());
    // Nothing pulses on: the meeting is back to having no note.
    EXPECT_EQ(stateOf(m.id), std::nullopt);
    gate.release();
    drainEvents();
    EXPECT_EQ(stateOf(m.id), std::nullopt);

    tokens.failWith = nullptr;
    model.publishGoogleAccount(true, me, {});
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    EXPECT_TRUE(stateOf(m.id)->isReady());
}

TEST_F(Prep, AChangedMeetingCancelsItsRunAndForgetsItsState)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15), {"kim@partner.test"});
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    EXPECT_TRUE(events("cache.invalidated").empty());

    gate.open = false;
    model.generatePrep(m, true, false, false);
    Meeting moved = m;
    moved.title = QStringLiteral("Sync, moved");
    // Asking for the changed meeting cancels the old run and starts a new one.
    model.generatePrep(moved, false, false, false);
    EXPECT_EQ(events("generate.start").size(), 3u);
    EXPECT_EQ(events("cache.invalidated").size(), 1u);
    EXPECT_EQ(events("cache.invalidated")[0].fields->value("reason"), "event_changed");
    gate.release();
    settlePrep(m.id);
    ASSERT_TRUE(stateOf(m.id)->isReady());
    EXPECT_EQ(stateOf(m.id)->note()->text, "Note for Sync, moved.");
    EXPECT_TRUE(events("generate.discarded").empty());
}

// A meeting that changes while its note is being made (seen by a refresh, not
// asked for again) has its run cancelled; the note the service still makes is
// not shown, and the run says so.
TEST_F(Prep, ANoteOfAMeetingChangedDuringItsRunIsDiscardedAndLogged)
{
    const Meeting m = fetchAndHoldARun();
    auto &model = *this->model;
    ASSERT_TRUE(stateOf(m.id)->isLoading());
    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 16))});
    await(model.refresh());
    ASSERT_EQ(events("cache.invalidated").size(), 1u);
    EXPECT_EQ(stateOf(m.id), std::nullopt);

    gate.release();
    ASSERT_TRUE(spinUntil([&] { return !events("generate.discarded").empty(); }));
    drainEvents();
    const auto discarded = events("generate.discarded");
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0].level, Log::Level::info);
    EXPECT_EQ(discarded[0].cat, Log::Category::prep);
    ASSERT_TRUE(discarded[0].fields);
    EXPECT_EQ(discarded[0].fields->value("reason"), "account_changed");
    EXPECT_EQ(discarded[0].fields->value("op"), "prep-" + Log::ref(m.id));
    EXPECT_EQ(stateOf(m.id), std::nullopt);
    EXPECT_TRUE(events("generate.ok").empty());
}

// The table of version tags is bounded: once many meetings have come and
// gone, those nothing refers to any more are forgotten, but a meeting whose
// note is still being made keeps its tag, so the note is shown when it comes
// (even though the meeting left the calendar meanwhile).
TEST_F(Prep, ForgettingOldMeetingsKeepsTheTagOfARunningGeneration)
{
    const auto manyEvents = [](const QString &prefix, int count) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(event(prefix + QString::number(i), kst(3, 2, 11).addSecs(60 * i)));
        return list;
    };
    QJsonArray first = manyEvents(QStringLiteral("early"), 199);
    first.append(event("sync", kst(3, 2, 15)));
    google.setEvents("primary", first);
    auto &model = makePrep();
    await(model.refresh());
    ASSERT_EQ(model.meetings().size(), 200u);
    const auto held = std::find_if(model.meetings().begin(), model.meetings().end(),
                                   [](const Meeting &m) { return m.eventID == "sync"; });
    ASSERT_NE(held, model.meetings().end());
    const Meeting m = *held;
    gate.open = false;
    model.generatePrep(m, false, false, false);

    // A second list of other meetings takes the table past its limit.
    google.setEvents("primary", manyEvents(QStringLiteral("late"), 200));
    await(model.refresh());
    ASSERT_EQ(model.meetings().size(), 200u);

    gate.release();
    settlePrep(m.id);
    ASSERT_TRUE(stateOf(m.id).has_value());
    EXPECT_TRUE(stateOf(m.id)->isReady());
    EXPECT_TRUE(events("generate.discarded").empty());
}

TEST_F(Prep, CachedNotesFillTheDayAfterARefresh)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 15)), event("b", kst(3, 2, 16)),
                                           event("c", kst(3, 2, 17))});
    auto &model = makePrep();
    await(model.refresh());
    ASSERT_EQ(model.meetings().size(), 3u);
    const Meeting a = model.meetings()[0], b = model.meetings()[1], c = model.meetings()[2];
    model.generatePrep(a, false, false, false);
    model.generatePrep(b, false, false, false);
    settlePrep(a.id);
    settlePrep(b.id);

    // A new model over the same files: the stored notes come back with the refresh.
    this->model.reset();
    auto &again = makePrep();
    await(again.refresh());
    ASSERT_TRUE(stateOf(a.id) && stateOf(a.id)->isReady());
    EXPECT_EQ(stateOf(a.id)->note()->text, "Note for a.");
    ASSERT_TRUE(stateOf(b.id) && stateOf(b.id)->isReady());
    EXPECT_EQ(stateOf(c.id), std::nullopt);
    EXPECT_EQ(generations, 2);
}

// Over weeks the model keeps the notes of the meetings on show only: a meeting
// no list holds any more leaves the model, and its stored note comes back,
// without a new generation, when the meeting is shown again.
TEST_F(Prep, NotesOfMeetingsNoLongerShownLeaveTheModelAndComeBackFromTheStore)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 15))});
    auto &model = makePrep();
    await(model.refresh());
    ASSERT_EQ(model.meetings().size(), 1u);
    const Meeting a = model.meetings()[0];
    model.generatePrep(a, false, true, false);
    settlePrep(a.id);
    ASSERT_TRUE(stateOf(a.id) && stateOf(a.id)->isReady());

    google.setEvents("primary", QJsonArray{event("b", kst(3, 2, 16))});
    await(model.refresh());
    EXPECT_EQ(stateOf(a.id), std::nullopt);
    EXPECT_FALSE(model.personBriefs().contains(a.id));

    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 15)), event("b", kst(3, 2, 16))});
    await(model.refresh());
    ASSERT_TRUE(stateOf(a.id) && stateOf(a.id)->isReady());
    EXPECT_EQ(stateOf(a.id)->note()->text, "Note for a.");
    EXPECT_EQ(generations, 1);
}

TEST_F(Prep, ANoteOfAnEarlierDayGivesWayOnTheMeetingsDay)
{
    // Made the day before.
    clock->set(kst(3, 1, 18));
    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
    auto &model = makePrep();
    const Meeting early = meeting("sync", kst(3, 2, 15));
    model.generatePrep(early, false, false, false);
    settlePrep(early.id);

    // On the meeting's day, before its end: dropped, and not taken from the cache.
    clock->set(kst(3, 2, 10));
    await(model.refresh());
    ASSERT_EQ(model.meetings().size(), 1u);
    const Meeting m = model.meetings()[0];
    EXPECT_EQ(stateOf(m.id), std::nullopt);
    const auto dropped = events("cache.invalidated");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].fields->value("reason"), "made_before_meeting_day");

    // After the meeting has ended, a fresh model shows the old note again.
    this->model.reset();
    clock->set(kst(3, 2, 16));
    auto &after = makePrep();
    await(after.refresh());
    ASSERT_TRUE(stateOf(m.id));
    EXPECT_TRUE(stateOf(m.id)->isReady());
}

TEST_F(Prep, AfterAZoneChangeTheMeetingsDayStartsAtTheNewZonesMidnight)
{
    // The user has flown from Seoul to New York while the app ran. A note
    // made on Monday evening in New York (Tuesday morning in Seoul) for a
    // meeting at 09:00 on Tuesday gives way from New York's midnight on.
    const QTimeZone newYork("America/New_York");
    const auto inNewYork = [&](int day, int hour) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, 0), newYork).toUTC();
    };
    account->signedIn = true;
    account->address = me;
    clock->set(inNewYork(2, 20));
    auto &model = makePrep();
    model.start();
    zone = newYork;
    zoneChange->fire();
    ASSERT_TRUE(spinUntil([&] { return model.timeZone() == newYork; }));

    const Meeting m = meeting("sync", inNewYork(3, 9));
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    ASSERT_TRUE(prepNotes->cached(m, inNewYork(2, 23))) << "the evening it was made";
    EXPECT_FALSE(prepNotes->cached(m, inNewYork(3, 8))) << "on the meeting's day, before it";
    EXPECT_TRUE(prepNotes->cached(m, inNewYork(3, 11))) << "after the meeting";
    settle();
}

TEST_F(Prep, TheCacheLeavesMeetingsWithAStateAlone)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 15)), event("b", kst(3, 2, 16))});
    auto &model = makePrep();
    await(model.refresh());
    const Meeting a = model.meetings()[0], b = model.meetings()[1];
    model.generatePrep(a, false, false, false);
    model.generatePrep(b, false, false, false);
    settlePrep(a.id);
    settlePrep(b.id);

    // A fresh model where a failed and b is loading, though both have stored notes.
    this->model.reset();
    auto &again = makePrep();
    outcomes.push_back({std::nullopt, serverError(500)});
    again.generatePrep(a, true, false, false);
    settlePrep(a.id);
    ASSERT_TRUE(stateOf(a.id)->isFailed());
    gate.open = false;
    again.generatePrep(b, true, false, false);
    await(again.refresh());
    EXPECT_TRUE(stateOf(a.id)->isFailed());
    EXPECT_TRUE(stateOf(b.id)->isLoading());
    gate.release();
    settlePrep(b.id);
}

TEST_F(Prep, PrepTextPrefersTheUsersEdit)
{
    account->signedIn = true;
    account->address = me;
    auto &model = makePrep();
    model.start();
    ASSERT_TRUE(alerts->prepText);
    const Meeting m = meeting("sync", kst(3, 2, 15));
    EXPECT_EQ(alerts->prepText(m.id), std::nullopt);

    model.saveNote(m, QString(), QStringLiteral("Bring the contract."));
    gate.open = false;
    model.generatePrep(m, false, false, false);
    EXPECT_EQ(alerts->prepText(m.id), "Bring the contract.");
    gate.release();
    settlePrep(m.id);
    EXPECT_EQ(alerts->prepText(m.id), "Note for sync.\n\nBring the contract.");
    settle();
}

TEST_F(Prep, ClearingForgetsNotesButKeepsTheUsersEdits)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    const Meeting other = meeting("other", kst(3, 2, 16));
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    model.saveNote(m, stateOf(m.id)->note()->text, QStringLiteral("Note for sync. Ask about the budget."));
    outcomes.push_back({std::nullopt, offline()});
    model.generatePrep(other, false, false, true);
    settlePrep(other.id);
    ASSERT_FALSE(model.autoPrepRetries().due.empty());

    model.clearPrepNotes();
    ASSERT_TRUE(spinUntil([&] { return model.prep().isEmpty(); }));
    drainEvents();
    EXPECT_TRUE(model.personBriefs().isEmpty());
    EXPECT_TRUE(model.regenerateFailures().isEmpty());
    EXPECT_TRUE(model.autoPrepRetries().due.empty());
    EXPECT_EQ(prepNotes->anyCached(m.id), std::nullopt);
    EXPECT_FALSE(QFile::exists(dir.filePath("prepnotes.json")));
    EXPECT_TRUE(model.noteEdits().contains(m.id));
}

} // namespace
