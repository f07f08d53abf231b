// The prep-note card against the real application model: which content each
// state shows, the user's edit winning over the generated note everywhere,
// the regeneration failure of this meeting only, and the header's buttons.
#include "Views/ActiveWindow.h"
#include "App/AppModelPrepFixture.h"
#include "testkit/RecordingBrowser.h"

#include "App/AppActions.h"
#include "Views/Editor/EditableNote.h"
#include "Views/Meeting/Prep/LoadingPlaceholder.h"
#include "Views/Meeting/Prep/PeopleBriefList.h"
#include "Views/Meeting/Prep/PrepNoteCard.h"
#include "Views/Meeting/Prep/SinceLastView.h"
#include "Views/Meeting/Prep/SourcesList.h"
#include "Views/Meeting/Prep/UnsavedNoteNotice.h"
#include "Views/Shared/CopyButton.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/RatingButtons.h"
#include "Views/Shared/SeparatedLine.h"
#include "Presentation/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace AppTest;
using namespace QuorvantaTest;

namespace {

// Puts one prep-note card into a real active window on top of the application model and checks the
// order, text and effect of its widgets after each change. The card's generate and settings
// callbacks only record: a click on Generate or Regenerate adds to `generated` and starts no work,
// so a test that needs a new note runs the model's generatePrep itself and hands the result over
// with setState. Edits take the other way: saveNote on the model changes the card with no setState
// in between. Each test calls makePrep before show, since show passes the model on by reference.
class PrepCard : public PrepModelTest {
protected:
    // The card was built on a reference to the model, so its window is destroyed before the base
    // class takes its turn. The AppActions hooks are global and tests fill them with lambdas that
    // capture local variables by reference; left set, they would point at dead locals in the next
    // test.
    void TearDown() override
    {
        card.clear();
        window.reset();
        AppActions::openSettingsPane = nullptr;
        AppActions::closePopover = nullptr;
        PrepModelTest::TearDown();
    }

    // Builds a new window and card on each call. A second call in one test destroys the first
    // window with its card, so a reference returned earlier must not be used after it. Without
    // `people` the card gets nullopt, which is not the same argument as an empty list.
    PrepNoteCard &show(const Meeting &m, const std::optional<PrepState> &state, bool ai = true,
                       std::optional<std::vector<BriefItem>> people = std::nullopt)
    {
        window = std::make_unique<QWidget>();
        window->resize(380, 600);
        auto *layout = new QVBoxLayout(window.get());
        // The recorded flag is `force`: false from Generate, true from Try again and Regenerate.
        card = new PrepNoteCard(*model, m, state, people, ai, [this](bool force) { generated.push_back(force); },
                                [this] { ++settingsOpened; }, browser);
        // The layout is installed on the window, so adding the card makes the window its parent
        // and owner.
        layout->addWidget(card);
        layout->addStretch();
        EXPECT_TRUE(showActive(window.get()));
        return *card;
    }

    // A finished note whose time lies five minutes before the fixture's clock, not the system's.
    // It counts two emails but lists no sources, so a card that shows it has a sources line and no
    // sources list.
    PrepNote readyNote(const Meeting &m, const QString &text = QStringLiteral("Agenda: the launch.")) const
    {
        PrepNote note;
        note.meetingID = m.id;
        note.version = QStringLiteral("v1#p14");
        note.text = text;
        note.generatedAt = clock->now().addSecs(-300);
        note.emailCount = 2;
        return note;
    }

    // Sends a real press and release to the middle of the button instead of calling its slot.
    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    std::unique_ptr<QWidget> window;
    // Doesn't own the card; it turns null by itself when the window deletes it.
    QPointer<PrepNoteCard> card;
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    // One entry for each request, so comparing the whole vector checks both how often and how the
    // card asked.
    std::vector<bool> generated;
    int settingsOpened = 0;
};

} // namespace

// Takes one meeting through four situations on the same card: nothing written, an edit typed, no
// AI key, and at last a finished note.
TEST_F(PrepCard, NoNoteYetPutsTheUsersOwnNoteAboveGenerate)
{
    makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    PrepNoteCard &shown = show(m, std::nullopt);
    using Kind = PrepNoteCardContent::Kind;
    EXPECT_EQ(shown.kind(), Kind::noNote);
    EXPECT_TRUE(shown.headerButtons()->isHidden());
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.actionButton(), shown.note()}));
    EXPECT_EQ(shown.actionButton()->title(), QStringLiteral("Generate"));
    click(shown.actionButton());
    // There is no earlier note to replace, so the request is not forced.
    EXPECT_EQ(generated, std::vector<bool>{false});

    // Typing in the empty field makes an edit on an empty base; the field moves above the button.
    QPointer<EditableNote> editor = shown.note();
    // The second argument is the text the edit was made from. It is empty here because nothing has
    // been generated.
    model->saveNote(m, QString(), QStringLiteral("Bring the numbers."));
    EXPECT_EQ(shown.note(), editor.data());
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.note(), shown.actionButton()}));
    EXPECT_EQ(model->noteEdits().value(m.id).base, QString());

    // Without the AI: the notice, the settings shortcut, then the user's note.
    shown.setHasKavriKey(false);
    // The state is still nullopt; the missing key alone turns noNote into notConfigured.
    EXPECT_EQ(shown.kind(), Kind::notConfigured);
    ASSERT_TRUE(shown.notice());
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.notice(), shown.actionButton(), shown.note()}));
    EXPECT_EQ(shown.note()->displayedText(), QStringLiteral("Bring the numbers."));
    click(shown.actionButton());
    EXPECT_EQ(settingsOpened, 1);
    // The same button now leads to the settings: the size is still 1 from the first click on
    // Generate, so this click asked for no note.
    EXPECT_EQ(generated.size(), 1u);

    // A note made earlier shows as usual without the AI.
    shown.setState(PrepState::ready(readyNote(m)));
    EXPECT_EQ(shown.kind(), Kind::ready);
    EXPECT_FALSE(shown.headerButtons()->isHidden());
}

// Covers the two states without a note to act on, and how the loading placeholder follows the
// reduced-motion setting.
TEST_F(PrepCard, FailedAndLoadingShowNoHeaderButtons)
{
    makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    PrepNoteCard &shown = show(m, PrepState::failed(QStringLiteral("The AI service didn't answer.")));
    EXPECT_TRUE(shown.headerButtons()->isHidden());
    EXPECT_EQ(shown.notice()->text(), QStringLiteral("The AI service didn't answer."));
    EXPECT_EQ(shown.actionButton()->title(), QStringLiteral("Try again"));
    click(shown.actionButton());
    // Unlike the first Generate, a retry after a failure is forced.
    EXPECT_EQ(generated, std::vector<bool>{true});

    // Set before the loading state, so the placeholder is created with reduced motion already on
    // and has to stand still from the start, at a fixed opacity.
    Theme::shared().setReduceMotion(true);
    shown.setState(PrepState::loading());
    QApplication::processEvents();
    EXPECT_TRUE(shown.headerButtons()->isHidden());
    ASSERT_TRUE(shown.placeholder());
    EXPECT_FALSE(shown.placeholder()->isPulsing());
    EXPECT_DOUBLE_EQ(shown.placeholder()->opacity(), 0.8);
    // Does two jobs: the placeholder already on screen must start to pulse without being rebuilt,
    // and the shared Theme goes back to its normal value for the tests that follow.
    Theme::shared().setReduceMotion(false);
    EXPECT_TRUE(shown.placeholder()->isPulsing());
}

// Generates a note, edits it, regenerates it, and then checks that each way out of the card gives
// the merged text and not the bare new note.
TEST_F(PrepCard, AfterARegenerationCopyShareAndTheEditorShowTheUsersEdit)
{
    makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    model->generatePrep(m, false, false, false);
    settlePrep(m.id);
    PrepNoteCard &shown = show(m, stateOf(m.id));
    EXPECT_EQ(shown.regenerateButton()->help(), QStringLiteral("Regenerate"));
    EXPECT_FALSE(shown.sourcesLine()->accessibleName().contains(QStringLiteral("Edited")));
    // The base equals the note just generated, so the edit amounts to one added sentence: "Ask
    // about the budget."
    model->saveNote(m, QStringLiteral("Note for sync."), QStringLiteral("Note for sync. Ask about the budget."));

    // Queued before the next generation, which takes it as its result.
    outcomes.push_back({QStringLiteral("A fresh note."), nullptr});
    click(shown.regenerateButton());
    EXPECT_EQ(generated, std::vector<bool>{true});
    // The click above was only recorded, so the forced generation is run here by hand.
    model->generatePrep(m, true, false, false);
    settlePrep(m.id);
    shown.setState(stateOf(m.id));

    const QString edited = model->noteEdits().value(m.id).text;
    // The merge puts the user's addition behind the new text as its own paragraph: base "Note for
    // sync." plus the added sentence, regenerated as "A fresh note.", gives "A fresh note.", a
    // blank line and "Ask about the budget."
    EXPECT_EQ(edited, QStringLiteral("A fresh note.\n\nAsk about the budget."));
    EXPECT_EQ(shown.note()->displayedText(), edited);
    EXPECT_EQ(shown.sharedText(), edited);
    click(shown.copyButton());
    EXPECT_EQ(QApplication::clipboard()->text(), edited);

    int closed = 0;
    AppActions::closePopover = [&] { ++closed; };
    QString shared;
    QObject::connect(&shown, &PrepNoteCard::shareRequested,
                     [&](const Meeting &meeting, const QString &text, const std::optional<QString> &) {
                         EXPECT_EQ(meeting.id, m.id);
                         shared = text;
                     });
    click(shown.shareButton());
    // Sharing also closes the popover, exactly once.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(shared, edited);

    // The help text read plain "Regenerate" before the edit; now it also says that the edits
    // survive.
    EXPECT_EQ(shown.regenerateButton()->help(), QStringLiteral("Regenerate (your edits are kept)"));
    EXPECT_TRUE(shown.sourcesLine()->accessibleName().contains(QStringLiteral("  \u00B7  Edited ")))
        << shown.sourcesLine()->accessibleName().toStdString();
    // However narrow the card, no line of the sources line and its "Edited"
    // marker starts or ends with the separator, and every piece is shown.
    SeparatedLine *footer = shown.sourcesLine();
    const QChar dot(0x00B7);
    int wrapped = 0;
    // Tries 151 widths, from 400 down to 100 in steps of 2, because a badly placed separator may
    // show at a few widths only.
    for (int width = 400; width >= 100; width -= 2) {
        const QStringList lines = footer->lines(width);
        wrapped = std::max(wrapped, int(lines.size()));
        // Three lines need at least three font heights, for instance; a smaller answer would cut
        // off the last one.
        EXPECT_GE(footer->heightForWidth(width), int(lines.size()) * QFontMetrics(footer->font()).height()) << width;
        for (const QString &line : lines) {
            EXPECT_FALSE(line.trimmed().startsWith(dot)) << width << ": " << qPrintable(line);
            EXPECT_FALSE(line.trimmed().endsWith(dot)) << width << ": " << qPrintable(line);
        }
        // A piece may run over a line end, so it is looked for in the joined text and not line by
        // line.
        const QString all = lines.join(QLatin1Char(' '));
        for (const auto &piece : footer->pieces())
            EXPECT_TRUE(all.contains(piece.text)) << width << ": " << qPrintable(piece.text);
    }
    EXPECT_TRUE(footer->pieces().last().text.startsWith(QStringLiteral("Edited ")));
    // Proves that the loop really reached wrapped text. If everything had fitted on one line, the
    // separator checks would have said little.
    EXPECT_GE(wrapped, 3);
    // A new note is a new output to rate.
    EXPECT_TRUE(shown.ratingButtons()->identity().startsWith(m.id + QLatin1Char('|')));
}

// Lets the regeneration of another meeting fail first and then that of the shown one; only the
// second may appear on this card.
TEST_F(PrepCard, TheRegenerateFailureOfThisMeetingOnly)
{
    makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    const Meeting other = meeting("other", kst(3, 2, 16));
    // Both meetings need a note first, since the notice speaks of a previous note that stays on
    // show.
    for (const Meeting &each : {m, other}) {
        model->generatePrep(each, false, false, false);
        settlePrep(each.id);
    }
    PrepNoteCard &shown = show(m, stateOf(m.id));
    // The notice sits in a row that is hidden as a whole, so the question goes to the parent
    // widget and not to the label.
    const auto failureShown = [&] { return !shown.failureNotice()->parentWidget()->isHidden(); };
    EXPECT_FALSE(failureShown());

    outcomes.push_back({std::nullopt, offline()});
    model->generatePrep(other, true, false, false);
    settlePrep(other.id);
    // Makes sure the other failure was really recorded; otherwise the next check would pass for
    // the wrong reason.
    ASSERT_TRUE(model->regenerateFailures().contains(other.id));
    EXPECT_FALSE(failureShown());

    outcomes.push_back({std::nullopt, offline()});
    model->generatePrep(m, true, false, false);
    settlePrep(m.id);
    shown.setState(stateOf(m.id));
    EXPECT_TRUE(failureShown());
    EXPECT_EQ(shown.failureNotice()->text(), QStringLiteral("Couldn't regenerate. Showing the previous note."));
    // The visible line is general; the reason the model stored for this meeting is in the tooltip.
    EXPECT_EQ(shown.failureNotice()->toolTip(), model->regenerateFailures().value(m.id));
    EXPECT_EQ(shown.contentOrder().first(), shown.failureNotice()->parentWidget());
}

// Starts with a bare note and adds the optional parts, checking that each appears in its fixed
// place and only when there is something in it.
TEST_F(PrepCard, ReadyPartsFollowTheNote)
{
    makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    PrepNote note = readyNote(m);
    PrepNoteCard &shown = show(m, PrepState::ready(note));
    // Only the editor and the sources line.
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.note(), shown.sourcesLine()}));
    // show() was called without people, so no section exists.
    EXPECT_EQ(shown.people(), nullptr);

    note.sinceLast = PrepNote::SinceLast{kst(2, 23, 15), QStringLiteral("Pricing moved to Q3.")};
    PrepSource source;
    source.id = QStringLiteral("e-1");
    source.title = QStringLiteral("Re: pricing");
    source.url = QUrl(QStringLiteral("https://mail.google.com/mail/#all/1"));
    note.sources = {source};
    note.warnings = {QStringLiteral("Gmail access wasn't granted; sign in again to include email context."),
                     QStringLiteral("Slack search failed.")};
    shown.setState(PrepState::ready(note));
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.note(), shown.sinceLast(), shown.sourcesLine(),
                                                      shown.sources(), shown.warnings()}));
    EXPECT_FALSE(shown.sources()->isExpanded());

    std::optional<AppActions::SettingsPane> pane;
    AppActions::openSettingsPane = [&](AppActions::SettingsPane p) { pane = p; };
    click(shown.accountsButton());
    EXPECT_EQ(pane, AppActions::SettingsPane::accounts);
    const auto logged = events("warning.open_accounts");
    ASSERT_EQ(logged.size(), 1u);
    // The event carries the number of warnings as text: two were set above, so "2".
    EXPECT_EQ(logged[0].fields->value("warnings"), "2");

    // An empty people list shows no section; a list does.
    shown.setPeople(std::vector<BriefItem>{});
    EXPECT_EQ(shown.people(), nullptr);
    BriefItem person;
    person.brief.email = QStringLiteral("mina@example.com");
    person.brief.name = QStringLiteral("Mina Park");
    shown.setPeople(std::vector<BriefItem>{person});
    ASSERT_NE(shown.people(), nullptr);
}

// An edit the disk refuses says so right under the note (which moves with
// the note) until it is written.
TEST_F(PrepCard, AnEditThatIsNotOnDiskSaysSoUnderTheNoteUntilItIsWritten)
{
    makePrep();
    // A folder stands where notes.json goes: no edit can be written.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("notes.json/kept")));
    const Meeting m = meeting("sync", kst(3, 2, 15));
    PrepNoteCard &shown = show(m, std::nullopt);
    // The notice widget exists from the start; it takes a place in the content order only while an
    // edit is unwritten.
    ASSERT_TRUE(shown.unsavedNotice());
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.actionButton(), shown.note()}));

    model->saveNote(m, QString(), QStringLiteral("Bring the numbers."));
    // Whether the write failed is known only once it has finished, so the wait comes before the
    // check.
    model->waitForNoteWrites();
    EXPECT_EQ(model->unsavedNotes(), QSet<QString>{m.id});
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.note(), shown.unsavedNotice(), shown.actionButton()}));
    EXPECT_EQ(shown.unsavedNotice()->label()->text(), UnsavedNoteNotice::text());
    EXPECT_EQ(shown.unsavedNotice()->accessibleName(), UnsavedNoteNotice::text());

    // A ready note shows it between the note and its sources line.
    shown.setState(PrepState::ready(readyNote(m)));
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.note(), shown.unsavedNotice(), shown.sourcesLine()}));

    // Written once it can be: the line goes.
    ASSERT_TRUE(QDir(dir.filePath("notes.json")).removeRecursively());
    // Moves the fixture's clock by the whole retry interval, so the next tick finds the retry due
    // without any real waiting.
    clock->advance(std::chrono::seconds(AppModel::noteWriteRetrySeconds));
    model->tick();
    model->waitForNoteWrites();
    EXPECT_TRUE(model->unsavedNotes().isEmpty());
    EXPECT_EQ(shown.contentOrder(), (QList<QWidget *>{shown.note(), shown.sourcesLine()}));
}

TEST_F(PrepCard, ARatingCarriesTheCardsContext)
{
    makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15));
    std::vector<FeedbackContext> windows;
    RatingButtons::setFeedbackPresenter([&](const FeedbackContext &context, const QString &prompt) {
        windows.push_back(context);
        EXPECT_EQ(prompt, QStringLiteral("What was off about this prep note?"));
    });
    PrepNoteCard &shown = show(m, PrepState::ready(readyNote(m)));
    click(shown.ratingButtons()->thumbsDown());
    // Cleared before the ASSERT, which can leave the test early: the presenter is static and its
    // lambda refers to the local `windows`.
    RatingButtons::setFeedbackPresenter({});
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].feature, QStringLiteral("prep"));
    // The exact count makes a field added to or dropped from the rating context show up here.
    EXPECT_EQ(windows[0].fields.size(), 13);
    EXPECT_EQ(windows[0].fields.value(QStringLiteral("from")), QStringLiteral("note"));
    EXPECT_EQ(windows[0].fields.value(QStringLiteral("edited")), QStringLiteral("false"));
}

namespace {
// Stands in for the real lookup and notes each address it is asked about. The attendee is taken by
// value, so the coroutine frame holds its own copy; `calls` is only a pointer and must outlive the
// task.
QCoro::Task<AttendeeBrief> countedBrief(QStringList *calls, Attendee attendee)
{
    calls->append(attendee.email);
    AttendeeBrief brief;
    brief.email = attendee.email;
    brief.name = attendee.email.section(QLatin1Char('@'), 0, 0);
    brief.headline = QStringLiteral("Partner");
    co_return brief;
}
} // namespace

// Shown with a state, the card asks the model for the meeting's people; the
// people list then follows the model. Shown without one, or shown again once
// the people are there, it asks nothing.
TEST_F(PrepCard, ShowingTheCardAsksForThePeopleOnce)
{
    QStringList calls;
    // A plain lambda that hands over to a coroutine function. If it were a coroutine itself, it
    // would reach its capture through the lambda object, which might be gone by the time it
    // resumes.
    briefMaker = [&calls](Attendee attendee, Meeting, PrepNoteReader, QString, bool, KavriClient, Async::Context) {
        return countedBrief(&calls, std::move(attendee));
    };
    makePrep();
    const Meeting m = meeting("sync", kst(3, 2, 15), {QStringLiteral("kim@partner.test")});

    // No state yet: no people are asked for.
    show(m, std::nullopt);
    // Gives queued work the chance to run, so that an unwanted request would be seen in `calls`.
    drainEvents();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(model->personBriefs().contains(m.id));

    PrepNoteCard &shown = show(m, PrepState::ready(readyNote(m)));
    // The entry can be there while its brief is still loading, so the wait asks for both: the
    // meeting is listed and its first person has finished.
    ASSERT_TRUE(spinUntil(
        [&] { return model->personBriefs().contains(m.id) && !model->personBriefs()[m.id][0].isLoading; }));
    EXPECT_EQ(calls, QStringList{QStringLiteral("kim@partner.test")});
    // Nothing in the fixture carries the model's people to the card, so the test does it.
    shown.setPeople(model->personBriefs().value(m.id));
    ASSERT_NE(shown.people(), nullptr);

    // Hidden and shown again (the popover closed and opened): the rows are there, nothing starts.
    window->hide();
    EXPECT_TRUE(showActive(window.get()));
    drainEvents();
    EXPECT_EQ(calls.size(), 1);
}
