// The popup's agenda against the real application model: unfolding asks for
// a note once and only with the AI service, one meeting unfolded at a time
// (the hero included), opening from the brief, the brief card's presence,
// rows kept across clock ticks, the retry and the editing key.
#include "Views/ActiveWindow.h"
#include "App/AppModelPrepFixture.h"
#include "testkit/AppModelViewPeer.h"
#include "testkit/RecordingBrowser.h"
#include "testkit/TestEnvironment.h"

#include "Presentation/AgendaRowContent.h"
#include "Presentation/EmptyScene.h"
#include "Presentation/FreeTimeRowContent.h"
#include "Presentation/MorningBriefCardContent.h"
#include "Presentation/PopoverViewState.h"
#include "Support/DayKey.h"
#include "Views/Editor/EditableNote.h"
#include "Views/Meeting/AgendaRow.h"
#include "Views/Meeting/HeroCard.h"
#include "Views/Meeting/Prep/PrepNoteCard.h"
#include "Views/Popover/EarlierToggle.h"
#include "Views/Popover/EmptyAgenda.h"
#include "Views/Popover/MorningBriefCard.h"
#include "Views/Popover/PopoverAgenda.h"
#include "Views/Shared/RatingButtons.h"
#include "Views/Shared/IconButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <algorithm>
#include <ctime>
#include <QTest>
#include <QVBoxLayout>

using namespace AppTest;
using namespace QuorvantaTest;

namespace {

// The fixture wraps the note generator before makePrep() runs, puts the model at the fixture's
// clock and turns the AI key on. The agenda is not built here but in show(), so a test can seed
// meetings, notes and view state first and see what the agenda makes of them when it appears.
class Agenda : public PrepModelTest {
protected:
    void SetUp() override
    {
        PrepModelTest::SetUp();
        // Every note asked of the generator, by meeting.
        makeNote = [this, scriptedNote = makeNote](Meeting meeting, std::optional<QString> readerNotes,
                                                   Async::Context context) {
            asked.push_back(meeting.id);
            return scriptedNote(std::move(meeting), std::move(readerNotes), std::move(context));
        };
        makePrep();
        AppModelViewPeer::setNow(*model, clock->now());
        AppModelViewPeer::setHasKavriKey(*model, true);
    }
    void TearDown() override
    {
        // The agenda inside the window was built on *model, so it has to go before the base class
        // tears down its part.
        window.reset();
        PrepModelTest::TearDown();
    }

    // Replaces any window from an earlier call. The old agenda is a child of the old window and
    // dies with it, while state lives on in the fixture and carries its expanded id and Earlier
    // flag into the new agenda. The services get a recording browser and map callbacks that do
    // nothing. The window check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    PopoverAgenda &show()
    {
        window = std::make_unique<QWidget>();
        window->resize(360, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        agenda = new PopoverAgenda(*model, state, window.get());
        MeetingServices services;
        services.browser = browser;
        services.openMap = [](const QString &) {};
        services.prefetchPlace = [](const QString &) {};
        agenda->setServices(services);
        layout->addWidget(agenda);
        EXPECT_TRUE(showActive(window.get()));
        return *agenda;
    }

    // Today at 10:00 (the fixture's clock): one meeting over, the hero at
    // 10:05 and one in the afternoon.
    void busyMorning()
    {
        AppModelViewPeer::setToday(*model, {past, hero, afternoon});
        drainEvents();
    }

    // The count runs over the whole test, as nothing clears asked. A test that goes through
    // several rounds has to compare against a count taken before each one.
    qsizetype askedFor(const QString &id) const { return std::count(asked.begin(), asked.end(), id); }

    static void click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    const Meeting past = meeting(QStringLiteral("standup"), kst(3, 2, 8));
    const Meeting hero = meeting(QStringLiteral("review"), kst(3, 2, 10, 5));
    const Meeting afternoon = meeting(QStringLiteral("planning"), kst(3, 2, 15));
    std::vector<QString> asked;
    // Declared ahead of window so that it is destroyed after it: the agenda in the window works on
    // this object.
    PopoverViewState state;
    std::unique_ptr<QWidget> window;
    // Turns null by itself when the window deletes the agenda it owns.
    QPointer<PopoverAgenda> agenda;
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
};

} // namespace

TEST_F(Agenda, UnfoldingARowWithoutANoteAsksForOneOnceAndOnlyWithTheAIService)
{
    // Both passes run on the same model and view state, so each one first removes the note and
    // folds the row the pass before left behind.
    for (const bool ai : {true, false}) {
        SCOPED_TRACE(ai);
        AppModelViewPeer::setHasKavriKey(*model, ai);
        AppModelViewPeer::setPrep(*model, afternoon.id, std::nullopt);
        state.setExpandedID(std::nullopt);
        busyMorning();
        // After the first pass the count is already 1. In the second pass before is therefore 1
        // and the difference must come out as 0.
        const qsizetype before = askedFor(afternoon.id);
        show();
        AgendaRow *row = agenda->meetingRow(afternoon.id);
        ASSERT_TRUE(row);
        click(row->mainLine());
        EXPECT_EQ(state.expandedID(), std::make_optional(afternoon.id));
        settlePrep(afternoon.id);
        EXPECT_EQ(askedFor(afternoon.id) - before, ai ? 1 : 0);
        EXPECT_EQ(stateOf(afternoon.id).has_value(), ai);
        // Folding and unfolding again with a note in place asks for nothing more.
        drainEvents();
        // Looked up afresh, since a pointer taken before the note arrived need not be the row
        // shown after the events have run.
        row = agenda->meetingRow(afternoon.id);
        // The row is open at this point, so the first click folds it and the second unfolds it
        // again.
        click(row->mainLine());
        click(row->mainLine());
        settlePrep(afternoon.id);
        EXPECT_EQ(askedFor(afternoon.id) - before, ai ? 1 : 0);
    }
}

TEST_F(Agenda, UnfoldingARowFoldsTheHeroAndTheOtherWayRound)
{
    busyMorning();
    // Both meetings start with a failed note, so neither side is without a note state when it
    // unfolds.
    AppModelViewPeer::setPrep(*model, hero.id, PrepState::failed(QStringLiteral("No network")));
    AppModelViewPeer::setPrep(*model, afternoon.id, PrepState::failed(QStringLiteral("No network")));
    show();
    ASSERT_TRUE(agenda->heroCard());
    EXPECT_EQ(agenda->heroCard()->state().meeting.id, hero.id);
    agenda->heroCard()->togglePrep();
    EXPECT_TRUE(agenda->heroCard()->isExpanded());

    // The view state has room for one expanded id, shared by the hero card and the rows. Clicking
    // here replaces "review" with "planning", and that is what folds the hero without anyone
    // touching its card.
    click(agenda->meetingRow(afternoon.id)->mainLine());
    EXPECT_EQ(state.expandedID(), std::make_optional(afternoon.id));
    EXPECT_FALSE(agenda->heroCard()->isExpanded());
    EXPECT_TRUE(agenda->meetingRow(afternoon.id)->isExpanded());

    agenda->heroCard()->togglePrep();
    EXPECT_EQ(state.expandedID(), std::make_optional(hero.id));
    EXPECT_FALSE(agenda->meetingRow(afternoon.id)->isExpanded());
}

TEST_F(Agenda, OpeningAPastMeetingOpensEarlierAndAFailedNoteIsNotRetried)
{
    busyMorning();
    AppModelViewPeer::setPrep(*model, past.id, PrepState::failed(QStringLiteral("No network")));
    show();
    EXPECT_FALSE(state.showEarlier());
    EXPECT_TRUE(agenda->earlierRowIDs().isEmpty());

    // The meeting has no row yet because Earlier is closed. Opening it must open the section as
    // well, and the row is looked up only after the events have run.
    agenda->openMeeting(past.id);
    drainEvents();
    EXPECT_TRUE(state.showEarlier());
    EXPECT_EQ(agenda->earlierRowIDs(), QStringList{past.id});
    ASSERT_TRUE(agenda->meetingRow(past.id));
    EXPECT_TRUE(agenda->meetingRow(past.id)->isExpanded());
    // A failed note still counts as a note state, so opening the meeting asks for nothing and the
    // failure stays on show. Compare the next test, where there is no state at all and one request
    // goes out.
    EXPECT_EQ(askedFor(past.id), 0);
    EXPECT_TRUE(stateOf(past.id)->isFailed());

    // An id that matches no meeting changes nothing.
    agenda->openMeeting(QStringLiteral("primary|nobody"));
    EXPECT_EQ(state.expandedID(), std::make_optional(past.id));
}

TEST_F(Agenda, OpeningAMeetingWithoutANoteStartsOne)
{
    busyMorning();
    show();
    agenda->openMeeting(afternoon.id);
    settlePrep(afternoon.id);
    EXPECT_EQ(askedFor(afternoon.id), 1);
    EXPECT_TRUE(stateOf(afternoon.id)->isReady());
    // The afternoon meeting is still to come, so its row needs no Earlier section and opening it
    // must leave that closed.
    EXPECT_FALSE(state.showEarlier());
}

TEST_F(Agenda, TheEarlierToggleOpensAndClosesTheSection)
{
    busyMorning();
    show();
    ASSERT_TRUE(agenda->earlierToggle()->isVisible());
    // At 10:00 only the 8:00 meeting is over; the one at 10:05 is the hero and does not count.
    EXPECT_EQ(agenda->earlierToggle()->accessibleName(), QStringLiteral("Earlier, 1"));
    click(agenda->earlierToggle());
    EXPECT_TRUE(state.showEarlier());
    EXPECT_EQ(agenda->earlierRowIDs(), QStringList{past.id});
    // The section is open after the mouse click, so Space closes it and Return then opens it
    // again. Each key is thus seen to change the state from the opposite one.
    QTest::keyClick(agenda->earlierToggle(), Qt::Key_Space);
    EXPECT_FALSE(state.showEarlier());
    EXPECT_TRUE(agenda->earlierRowIDs().isEmpty());
    QTest::keyClick(agenda->earlierToggle(), Qt::Key_Return);
    EXPECT_TRUE(state.showEarlier());
}

TEST_F(Agenda, TheBriefCardNeedsABriefOrOneBeingMade)
{
    busyMorning();
    show();
    // The open flag, the generating flag and the brief are all filed under this one key, made from
    // the displayed day in the model's zone.
    const QString key = DayKey::of(model->displayedDay(), model->timeZone());
    // The flag stays on until the hide button is clicked. What comes and goes in between is only
    // the generating mark and the brief, so each check shows what those do to the card.
    AppModelViewPeer::setBriefOpen(*model, key, true);
    drainEvents();
    EXPECT_FALSE(agenda->briefCard());

    AppModelViewPeer::setBriefGenerating(*model, key, true);
    drainEvents();
    ASSERT_TRUE(agenda->briefCard());

    AppModelViewPeer::setBriefGenerating(*model, key, false);
    drainEvents();
    EXPECT_FALSE(agenda->briefCard());

    DailyBrief brief;
    brief.day = key;
    brief.generatedAt = clock->now().addSecs(-3600);
    brief.summary = QStringLiteral("A calm day.");
    brief.stats.count = 3;
    AppModelViewPeer::setBrief(*model, key, brief);
    drainEvents();
    ASSERT_TRUE(agenda->briefCard());
    ASSERT_TRUE(agenda->briefCard()->hideButton());
    click(agenda->briefCard()->hideButton());
    drainEvents();
    // Nothing here takes the brief away: the card goes because hiding removes the day from the
    // expanded ones.
    EXPECT_FALSE(model->briefExpandedDays().contains(key));
    EXPECT_FALSE(agenda->briefCard());
}

TEST_F(Agenda, AClockTickKeepsTheRowsAndMovesAnEndedMeetingIntoEarlier)
{
    busyMorning();
    // Set before show() so that the past meeting has a row whose identity can be followed.
    state.setShowEarlier(true);
    show();
    // Raw pointers are kept to compare widgets and not ids: a tick that rebuilt the rows would
    // give the same ids but fail below.
    QWidget *afternoonRow = agenda->row(afternoon.id);
    QWidget *pastRow = agenda->row(past.id);
    ASSERT_TRUE(afternoonRow && pastRow);
    HeroCard *card = agenda->heroCard();

    // The model moves to 10:01 while the fixture's clock stays at 10:00, which is why the check on
    // the card adds the same 60 seconds. No meeting starts or ends in that minute, so only the
    // card's time may change.
    AppModelViewPeer::setNow(*model, clock->now().addSecs(60));
    drainEvents();
    EXPECT_EQ(agenda->row(afternoon.id), afternoonRow);
    EXPECT_EQ(agenda->row(past.id), pastRow);
    EXPECT_EQ(agenda->heroCard(), card);
    EXPECT_EQ(card->state().now, clock->now().addSecs(60));

    // 10:40: the hero has ended and moved into Earlier; the afternoon is the hero now.
    AppModelViewPeer::setNow(*model, kst(3, 2, 10, 40));
    drainEvents();
    EXPECT_EQ(agenda->earlierRowIDs(), (QStringList{past.id, hero.id}));
    ASSERT_TRUE(agenda->heroCard());
    EXPECT_EQ(agenda->heroCard()->state().meeting.id, afternoon.id);
    // The afternoon meeting was the only row here. Now that it is the hero, no row may repeat it.
    EXPECT_TRUE(agenda->rowIDs().isEmpty());
    // Each meeting that takes the card has its next-up note asked for.
    settlePrep(afternoon.id);
    EXPECT_EQ(askedFor(hero.id), 1);
    EXPECT_EQ(askedFor(afternoon.id), 1);
    EXPECT_EQ(agenda->row(past.id), pastRow);
}

TEST_F(Agenda, RestOfTodayListsTheLiveMeetingUnderTheNextOneWithAFreeRowOfAnHour)
{
    const Meeting live = meeting(QStringLiteral("live"), kst(3, 2, 9, 50));
    Meeting next = meeting(QStringLiteral("next"), kst(3, 2, 10, 5));
    // Starts exactly 3600 seconds after the next meeting ends, the gap that has to yield a free
    // row.
    const Meeting later = meeting(QStringLiteral("later"), next.end.addSecs(3600));
    AppModelViewPeer::setToday(*model, {live, next, later});
    show();
    ASSERT_TRUE(agenda->heroCard());
    // The live meeting began at 9:50, yet the card goes to the one at 10:05. The live one takes
    // the first row, and the hero itself is not listed, which leaves live, free, later.
    EXPECT_EQ(agenda->heroCard()->state().meeting.id, next.id);
    EXPECT_TRUE(agenda->restOfTodayLabel()->isVisible());
    ASSERT_EQ(agenda->rowIDs().size(), 3);
    EXPECT_EQ(agenda->rowIDs()[0], live.id);
    EXPECT_TRUE(agenda->rowIDs()[1].startsWith(QStringLiteral("free|")));
    EXPECT_EQ(agenda->rowIDs()[2], later.id);
}

TEST_F(Agenda, AFreeRowTellsItsTimesInTheUsersZoneAndFollowsItsChange)
{
    const Meeting live = meeting(QStringLiteral("live"), kst(3, 2, 9, 50));
    const Meeting next = meeting(QStringLiteral("next"), kst(3, 2, 10, 5));
    const Meeting later = meeting(QStringLiteral("later"), next.end.addSecs(3600));
    AppModelViewPeer::setToday(*model, {live, next, later});
    show();
    ASSERT_EQ(agenda->rowIDs().size(), 3);
    const QString freeID = agenda->rowIDs()[1];
    ASSERT_TRUE(freeID.startsWith(QStringLiteral("free|")));
    // Looks the row up by id on every call, so it reads whatever widget stands there after the
    // change. The name must begin with the end of the meeting before the gap and finish with the
    // start of the one after it, both told in the given zone.
    const auto shows = [&](const QTimeZone &in) {
        const QString text = agenda->row(freeID)->accessibleName();
        return text.startsWith(AgendaRowContent::timeText(next.end, in)) &&
               text.endsWith(FreeTimeRowContent::until(later.start, in));
    };
    EXPECT_TRUE(shows(zone)) << agenda->row(freeID)->accessibleName().toStdString();

    // The machine's zone changes; the minute after it publishes the agenda again.
    const QTimeZone bangkok("Asia/Bangkok");
    AppModelViewPeer::setZone(*model, bangkok);
    AppModelViewPeer::setNow(*model, clock->now().addSecs(60));
    // The id taken before the change must still find the row: it may not depend on the zone.
    agenda->redraw();
    EXPECT_TRUE(shows(bangkok)) << agenda->row(freeID)->accessibleName().toStdString();
}

TEST_F(Agenda, TheBriefCardTellsWhenItsBriefWasMadeInTheNewZoneAfterAChange)
{
    // The card tells the time its brief was made in the machine's local zone,
    // which the zone-change source has made the new one when the model hears of it.
    std::optional<ScopedEnv> machineZone;
    // emplace destroys the previous ScopedEnv before it makes the next, so the two settings never
    // nest. Each change needs a tzset() after it for the C library to read TZ again.
    machineZone.emplace("TZ", "Asia/Seoul");
    ::tzset();
    busyMorning();
    show();
    const QString key = DayKey::of(model->displayedDay(), model->timeZone());
    DailyBrief brief;
    brief.day = key;
    brief.generatedAt = kst(3, 2, 7);
    brief.summary = QStringLiteral("A calm day.");
    brief.stats.count = 3;
    AppModelViewPeer::setBrief(*model, key, brief);
    AppModelViewPeer::setBriefOpen(*model, key, true);
    drainEvents();
    ASSERT_TRUE(agenda->briefCard());
    // The expected text is worked out at the moment of the check, in the zone then in force. A
    // brief made at 7:00 in Seoul has to read as 5:00 once the machine is in Bangkok, so a label
    // kept from before the change fails the second comparison.
    EXPECT_EQ(agenda->briefCard()->timeLabel()->text(), MorningBriefCardContent::plainShortTime(brief.generatedAt));

    // Seoul to Bangkok: the same date, two hours earlier.
    machineZone.emplace("TZ", "Asia/Bangkok");
    ::tzset();
    AppModelViewPeer::setZone(*model, QTimeZone("Asia/Bangkok"));
    AppModelViewPeer::setNow(*model, clock->now().addSecs(60));
    agenda->redraw();
    ASSERT_TRUE(agenda->briefCard());
    EXPECT_EQ(agenda->briefCard()->timeLabel()->text(), MorningBriefCardContent::plainShortTime(brief.generatedAt));
    // Followed by tzset() so that the C library does not carry Bangkok into the next test.
    machineZone.reset();
    ::tzset();
}

TEST_F(Agenda, EmptyDaysShowTheirPanelAndTheFailedOneRetries)
{
    AppModelViewPeer::failToday(*model, QStringLiteral("Offline"));
    show();
    ASSERT_TRUE(agenda->emptyPanel());
    EXPECT_EQ(agenda->emptyPanel()->kind().kind, EmptyAgendaKind::Case::failed);
    EXPECT_FALSE(agenda->heroCard());

    AppModelViewPeer::setDay(*model, 2, {});
    drainEvents();
    ASSERT_TRUE(agenda->emptyPanel());
    EXPECT_EQ(agenda->emptyPanel()->kind().kind, EmptyAgendaKind::Case::free);

    // The day on display is now two days ahead, and the logged event must name that day's offset,
    // as text, and not today's.
    agenda->retryLoad();
    const auto retries = events(QStringLiteral("agenda.retry_load"));
    ASSERT_EQ(retries.size(), 1u);
    ASSERT_TRUE(retries[0].fields);
    EXPECT_EQ(retries[0].fields->value(QStringLiteral("offset")), QStringLiteral("2"));
    // Waits for the load started by the retry to end, so that it does not run on into the
    // teardown.
    EXPECT_TRUE(spinUntil([&] { return !model->isLoadingDay() && !model->isRefreshing(); }));
    drainEvents();
}

TEST_F(Agenda, AnEmptyDayIsNamedAndDrawnByItsDateInTheUsersZone)
{
    // Seoul is ahead of UTC: the day's first instant falls on the date before
    // in UTC, which must name neither the day nor its scene.
    show();
    // Offsets count from Monday 2 March 2026. Two days on is Wednesday 4 March, whose midnight in
    // Seoul is 15:00 UTC on Tuesday the 3rd: read in UTC, the headline would say Tuesday. Three
    // days back crosses into February and gives Friday the 27th.
    const struct {
        int offset;
        QDate date;
        const char *headline;
    } cases[] = {
        {0, QDate(2026, 3, 2), "No meetings today"},
        {2, QDate(2026, 3, 4), "No meetings on Wednesday"},
        {-3, QDate(2026, 2, 27), "No meetings on Friday"},
    };
    for (const auto &c : cases) {
        AppModelViewPeer::setDay(*model, c.offset, {});
        drainEvents();
        ASSERT_TRUE(agenda->emptyPanel()) << c.offset;
        EXPECT_EQ(agenda->emptyPanel()->headline(), QString::fromUtf8(c.headline)) << c.offset;
        EXPECT_EQ(agenda->emptyPanel()->quip(), EmptyScene::pick(EmptyScene::free(), c.date, 0).quip) << c.offset;
    }
    AppModelViewPeer::setDay(*model, 0, {});
    drainEvents();
}

TEST_F(Agenda, TheHerosRatingTellsTheNotesAgeByTheModelsClock)
{
    busyMorning();
    model->generatePrep(hero, true, false, false);
    settlePrep(hero.id);
    ASSERT_TRUE(stateOf(hero.id) && stateOf(hero.id)->note());
    // The note was made at 10:00. Clock and model both move on to 10:03 before the agenda is
    // built, so the age must be 3 minutes.
    clock->advance(std::chrono::minutes(3));
    AppModelViewPeer::setNow(*model, clock->now());
    show();
    auto *rating = agenda->findChild<RatingButtons *>();
    ASSERT_TRUE(rating);
    std::optional<FeedbackContext> asked;
    // The presenter is shared by all rating controls and here writes to a local variable by
    // reference. It is cleared before the next ASSERT, which could leave the function early and
    // let the reference dangle.
    RatingButtons::setFeedbackPresenter([&asked](const FeedbackContext &context, const QString &) { asked = context; });
    click(rating->thumbsDown());
    RatingButtons::setFeedbackPresenter(nullptr);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->fields.value(QStringLiteral("age_min")), QStringLiteral("3"));
}

TEST_F(Agenda, EditingANoteBelowRaisesTheEditingKey)
{
    busyMorning();
    PrepNote note;
    note.meetingID = afternoon.id;
    // The version is derived from the meeting itself, so the seeded note belongs to the meeting as
    // it now stands.
    note.version = PrepNoteService::noteVersion(afternoon);
    note.text = QStringLiteral("Agenda: the launch.");
    note.generatedAt = clock->now();
    AppModelViewPeer::setPrep(*model, afternoon.id, PrepState::ready(note));
    show();
    click(agenda->meetingRow(afternoon.id)->mainLine());
    // The cast gives null if the row shows some other kind of card, and the ASSERT stops the test
    // before it is used.
    auto *card = qobject_cast<PrepNoteCard *>(agenda->meetingRow(afternoon.id)->noteCard());
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->note());
    EXPECT_FALSE(state.editingNote());
    card->note()->beginEditing();
    EXPECT_TRUE(state.editingNote());
    // Nothing was typed, so the key has to drop on a commit that leaves the text as it was.
    card->note()->commit();
    EXPECT_FALSE(state.editingNote());
}
