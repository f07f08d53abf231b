/*
 * Checks how the model builds, stores, reuses and drops the list of attendee briefs it keeps for a
 * meeting. Most tests go through a scripted brief maker that records the call and then waits at a
 * gate for that address, so a test can stop a run half way and look at the loading rows. One test
 * puts the real brief service in its place, with stubbed lookups and a fake AI server. Runs are
 * started by generatePrep or ensurePersonBriefs and observed through personBriefs, the stored
 * notes and the brief.* log events. settlePrep covers the note alone, so tests wait for the people
 * separately.
 */
#include "AppModelPrepFixture.h"

#include "Auth/AuthError.h"

using namespace AppTest;

namespace {

class People : public PrepModelTest {
protected:
    void SetUp() override
    {
        PrepModelTest::SetUp();
        // The lambda is not a coroutine itself: it hands the fixture pointer and the moved values
        // to a static coroutine, whose frame then owns the values. A coroutine lambda would reach
        // its captures through the lambda object, which would have to outlive the suspension.
        briefMaker = [this](Attendee attendee, Meeting meeting, PrepNoteReader reader, QString language, bool gmail,
                            KavriClient client, Async::Context context) {
            return scriptedBrief(this, std::move(attendee), std::move(language), std::move(context));
        };
    }

    static QCoro::Task<AttendeeBrief> scriptedBrief(People *test, Attendee attendee, QString language,
                                                    Async::Context context)
    {
        // Recorded before the gate, so briefCalls counts briefs that have started, not ones that
        // have finished.
        test->briefCalls.append(attendee.email);
        test->languages.append(language);
        // An address without a gate gets a default one here, which lets the brief through. Passing
        // the token lets a cancelled run leave a gate that stays closed.
        co_await test->gates[attendee.email].pass(context.token);
        AttendeeBrief brief;
        brief.email = attendee.email;
        brief.name = attendee.email.section(QLatin1Char('@'), 0, 0);
        brief.headline = QStringLiteral("Partner");
        brief.summary = QStringLiteral("Met twice.");
        brief.isExternal = true;
        co_return brief;
    }

    // Call this before the run starts; a brief that is already past its gate is not stopped.
    void hold(const QString &email) { gates[email].open = false; }

    // An unknown meeting also gives an empty vector, so tests that must tell "no list" from "an
    // empty list" ask personBriefs().contains() instead.
    std::vector<BriefItem> rowsOf(const QString &meetingID) const { return model->personBriefs().value(meetingID); }

    // A std::map keeps its elements in place when others are added, so a brief waiting at one gate
    // is not disturbed when another address gets its own.
    std::map<QString, Gate> gates;
    QStringList briefCalls;
    QStringList languages;
};

QCoro::Task<std::optional<PeopleDirectory::Person>> noPerson()
{
    co_return std::nullopt;
}
QCoro::Task<std::optional<CalendarService::HistoryAnswer>> twoMeetings()
{
    co_return CalendarService::HistoryAnswer{2, std::nullopt};
}
QCoro::Task<GmailService::History> noMail()
{
    co_return GmailService::History{};
}
QCoro::Task<std::optional<QString>> noBody()
{
    co_return std::nullopt;
}

const QString kim = QStringLiteral("kim@partner.test");
const QString lee = QStringLiteral("lee@other.test");

TEST_F(People, RowsShowAtOnceAndFillInAsBriefsArrive)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15), {kim, lee});
    hold(kim);
    hold(lee);
    model.generatePrep(m, false, true, false);
    settlePrep(m.id);
    // Both gates are still closed, so reaching two calls shows that the second brief does not wait
    // for the first to finish.
    ASSERT_TRUE(spinUntil([&] { return briefCalls.size() == 2; }));

    auto rows = rowsOf(m.id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].isLoading && rows[1].isLoading);
    EXPECT_EQ(rows[0].brief.email, kim);
    EXPECT_EQ(rows[0].brief.headline, std::nullopt);
    // No brief has arrived yet, so this flag comes from the model's placeholder row and not from
    // scriptedBrief.
    EXPECT_TRUE(rows[0].brief.isExternal);
    EXPECT_EQ(languages, (QStringList{"English", "English"}));
    // The note finished first: stored without people for now.
    EXPECT_EQ(prepNotes->cachedPeople(m), std::nullopt);

    // The second attendee's brief arrives first and fills its own row.
    gates[lee].release();
    // Rows keep the attendees' order, not the order of arrival: lee finishes first but fills index
    // 1, while kim at index 0 goes on loading.
    ASSERT_TRUE(spinUntil([&] { return !rowsOf(m.id)[1].isLoading; }));
    rows = rowsOf(m.id);
    EXPECT_TRUE(rows[0].isLoading);
    EXPECT_EQ(rows[1].brief.headline, "Partner");

    gates[kim].release();
    // The comma expression calls flushed() before each look at the log and discards its result.
    ASSERT_TRUE(spinUntil([&] { return (log.flushed(), !log.withEvent("brief.done").empty()); }));
    drainEvents();
    const auto done = events("brief.done");
    // Both scripted briefs are external and have a summary, so the three counts are each 2.
    EXPECT_EQ(done[0].fields->value("people"), "2");
    EXPECT_EQ(done[0].fields->value("external"), "2");
    EXPECT_EQ(done[0].fields->value("summarized"), "2");
    EXPECT_EQ(done[0].fields->value("cancelled"), "false");
    EXPECT_EQ(done[0].fields->value("op"), "people-" + Log::ref(m.id));
    // The finished list is stored with the note.
    const auto stored = prepNotes->cachedPeople(m);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].email, kim);
}

TEST_F(People, AStoredNotesPeopleAreShownWithoutTheModel)
{
    const Meeting m = meeting("sync", kst(3, 2, 15), {kim});
    {
        auto &model = makePrep();
        model.generatePrep(m, false, true, false);
        settlePrep(m.id);
        // The people are stored after the note settles. Without this wait the model could be
        // destroyed before there is a stored list for the second half to read.
        ASSERT_TRUE(spinUntil([&] { return prepNotes->cachedPeople(m).has_value(); }));
    }
    // The inner reference is out of scope, so this is the fixture's own pointer. What the next
    // model shows must come from the stored note, as the AI client is switched off as well.
    model.reset();
    briefCalls.clear();
    ai->client = false;
    auto &model = makePrep();
    model.generatePrep(m, false, true, false);
    settlePrep(m.id);
    drainEvents();
    EXPECT_TRUE(stateOf(m.id)->isReady());
    const auto rows = rowsOf(m.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].isLoading);
    EXPECT_EQ(rows[0].brief.headline, "Partner");
    EXPECT_TRUE(briefCalls.isEmpty());

    // Forced, the cache is passed over: without the AI service nothing is made.
    model.generatePrep(m, true, true, false);
    settlePrep(m.id);
    drainEvents();
    EXPECT_EQ(events("brief.skipped").size(), 1u);
    EXPECT_EQ(events("brief.skipped")[0].fields->value("reason"), "no_ai");
    // The skipped run leaves the row shown from the store in place.
    EXPECT_EQ(rowsOf(m.id).size(), 1u);
}

TEST_F(People, AForcedRunRebuildsEveryBrief)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15), {kim});
    model.generatePrep(m, false, true, false);
    settlePrep(m.id);
    // With the list already stored, an unforced run could take it from there. The second call
    // expected below therefore comes from forcing: one brief from the first run and one from the
    // second.
    ASSERT_TRUE(spinUntil([&] { return prepNotes->cachedPeople(m).has_value(); }));
    model.generatePrep(m, true, true, false);
    settlePrep(m.id);
    ASSERT_TRUE(spinUntil([&] { return briefCalls.size() == 2; }));
}

TEST_F(People, AMeetingWithNoOneElseGetsAnEmptyList)
{
    auto &model = makePrep();
    Meeting m = meeting("solo", kst(3, 2, 15));
    Attendee room;
    room.email = QStringLiteral("room-1@resource.calendar.google.com");
    room.isResource = true;
    m.attendees.push_back(room);
    model.ensurePersonBriefs(m);
    // Here the meeting has an entry with no rows, because the room is a resource and does not
    // count as a person. rowsOf alone could not tell this from a list that was not made.
    ASSERT_TRUE(spinUntil([&] { return model.personBriefs().contains(m.id); }));
    drainEvents();
    EXPECT_TRUE(rowsOf(m.id).empty());
    EXPECT_TRUE(events("brief.done").empty());
    EXPECT_TRUE(briefCalls.isEmpty());
}

TEST_F(People, NoAIServiceLeavesThePeopleListAsItWas)
{
    auto &model = makePrep();
    ASSERT_TRUE(model.hasKavriKey());
    const Meeting m = meeting("sync", kst(3, 2, 15), {kim});
    ai->client = false; // the client can no longer be built
    model.ensurePersonBriefs(m);
    drainEvents();
    // Unlike the meeting with no one else in it, a skipped run adds no entry at all.
    EXPECT_FALSE(model.personBriefs().contains(m.id));
    EXPECT_EQ(events("brief.skipped").size(), 1u);
}

TEST_F(People, AChangedMeetingCancelsItsBriefs)
{
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15), {kim});
    hold(kim);
    model.generatePrep(m, false, true, false);
    settlePrep(m.id);
    ASSERT_TRUE(spinUntil([&] { return briefCalls.size() == 1; }));

    Meeting moved = m;
    // The id stays the same and only the title differs, so the model sees a new version of a
    // meeting it already has rows for.
    moved.title = QStringLiteral("Moved");
    // The refresh that sees the change clears the rows and cancels the task.
    google.setEvents("primary", QJsonArray{});
    model.generatePrep(moved, false, false, false);
    // Checked without draining events: the rows must be gone by the time generatePrep returns.
    EXPECT_FALSE(model.personBriefs().contains(m.id));
    // kim's gate is never released in this test, so the run can end only through its cancellation.
    ASSERT_TRUE(spinUntil([&] { return (log.flushed(), !log.withEvent("brief.done").empty()); }));
    drainEvents();
    EXPECT_EQ(events("brief.done")[0].fields->value("cancelled"), "true");
    EXPECT_FALSE(model.personBriefs().contains(m.id));
    // The call for the moved meeting started a note of its own; let it finish before the fixture
    // is torn down.
    settlePrep(m.id);
}

TEST_F(People, TheReauthenticationPathDropsHalfDoneRows)
{
    google.setEvents("primary", QJsonArray{});
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15), {kim});
    hold(kim);
    model.generatePrep(m, false, true, false);
    settlePrep(m.id);
    ASSERT_TRUE(spinUntil([&] { return briefCalls.size() == 1; }));
    ASSERT_TRUE(rowsOf(m.id)[0].isLoading);

    tokens.failWith = std::make_exception_ptr(AuthError::reauthRequired());
    await(model.refresh());
    EXPECT_FALSE(model.personBriefs().contains(m.id));
    // The ready note stays.
    EXPECT_TRUE(stateOf(m.id)->isReady());
    // The late brief is let go only after the rows were dropped, to show that it cannot bring them
    // back. The gate then stays open for the run after the sign-in.
    gates[kim].release();
    drainEvents();
    EXPECT_FALSE(model.personBriefs().contains(m.id));

    // Back with the same account, showing the card makes the briefs again.
    tokens.failWith = nullptr;
    model.publishGoogleAccount(true, me, {});
    model.ensurePersonBriefs(m);
    ASSERT_TRUE(spinUntil([&] { return model.personBriefs().contains(m.id) && !rowsOf(m.id)[0].isLoading; }));
    EXPECT_EQ(rowsOf(m.id)[0].brief.headline, "Partner");
}

// The real attendee-brief service against the fake AI server.
TEST_F(People, TheAttendeeBriefServiceWritesTheRows)
{
    briefMaker = [](Attendee attendee, Meeting meeting, PrepNoteReader reader, QString language, bool gmail,
                    KavriClient client, Async::Context context) {
        // Every lookup is replaced, so the headline and summary checked below can come only from
        // the fake server's reply.
        AttendeeBriefService::Lookups lookups;
        lookups.person = [](QString, Async::CancelToken) -> QCoro::Task<std::optional<PeopleDirectory::Person>> {
            return noPerson();
        };
        lookups.calendarHistory = [](QString, QDateTime, std::optional<QString>, int, Async::Context)
            -> QCoro::Task<std::optional<CalendarService::HistoryAnswer>> { return twoMeetings(); };
        lookups.mailHistory = [](QString, std::optional<QString>, int, int, Async::Context)
            -> QCoro::Task<GmailService::History> { return noMail(); };
        lookups.latestBody = [](QString, int, Async::Context) -> QCoro::Task<std::optional<QString>> {
            return noBody();
        };
        lookups.companyAbout = [](QString, Async::CancelToken) -> QCoro::Task<std::optional<QString>> {
            return noBody();
        };
        return AttendeeBriefService::brief(std::move(attendee), std::move(meeting), std::move(reader),
                                           std::move(language), gmail, std::move(client), std::move(context),
                                           std::move(lookups));
    };
    rig.server.setChatHandler([](const FakeAIServer::ChatCall &) {
        return FakeAIServer::answer(
            R"({"people":[{"email":"kim@partner.test","headline":"Buyer at Partner","summary":"Wants the March figures."}]})");
    });
    auto &model = makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15), {kim});
    model.ensurePersonBriefs(m);
    ASSERT_TRUE(spinUntil([&] { return (log.flushed(), !log.withEvent("brief.done").empty()); }));
    drainEvents();
    const auto rows = rowsOf(m.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].isLoading);
    EXPECT_EQ(rows[0].brief.headline, "Buyer at Partner");
    EXPECT_EQ(rows[0].brief.summary, "Wants the March figures.");
    EXPECT_EQ(rig.server.chatCount(), 1);
    // The request id begins with the same "people-" reference that brief.done logs as its op,
    // which ties a request to its run.
    EXPECT_TRUE(rig.server.lastChat().requestID.startsWith("people-" + Log::ref(m.id)));
}

// Clearing the prep notes keeps what the model knows of each meeting's
// version: a meeting that changes afterwards still loses the people list made
// for it since the clear.
TEST_F(People, AfterClearingNotesAChangedMeetingStillDropsItsPeopleList)
{
    // Only the attendee's address varies; title, start and length stay the same, so the second
    // refresh brings a changed version of the same meeting.
    const auto withAttendee = [](const QString &email) {
        return QJsonArray{event("sync", kst(3, 2, 15), 30, {{"attendees", QJsonArray{QJsonObject{{"email", email}}}}})};
    };
    google.setEvents("primary", withAttendee(kim));
    auto &model = makePrep();
    await(model.refresh());
    ASSERT_EQ(model.meetings().size(), 1u);
    // A copy, because the later refresh replaces the model's meetings while m is still needed for
    // its id.
    const Meeting m = model.meetings().at(0);
    // Started without people, so the list dropped at the end can only be the one made after the
    // clear.
    model.generatePrep(m, false, false, false);
    settlePrep(m.id);
    model.clearPrepNotes();
    ASSERT_TRUE(spinUntil([&] { return model.prep().isEmpty(); }));

    model.ensurePersonBriefs(m);
    // The size is tested first so that index 0 is not read from an empty vector.
    ASSERT_TRUE(spinUntil([&] { return rowsOf(m.id).size() == 1u && !rowsOf(m.id)[0].isLoading; }));
    EXPECT_EQ(rowsOf(m.id)[0].brief.email, kim);

    google.setEvents("primary", withAttendee(lee));
    await(model.refresh());
    EXPECT_FALSE(model.personBriefs().contains(m.id));
}

} // namespace
