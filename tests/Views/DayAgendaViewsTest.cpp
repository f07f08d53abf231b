// The day strip's brief button, the empty-day panel and the daily brief card
// under the pointer, the keyboard and a narrowing width.
#include "ViewCatalogue.h"
#include "testkit/FakeClock.h"

#include "Presentation/Theme.h"
#include "Views/Popover/AllDayChip.h"
#include "Views/Popover/BriefIconButton.h"
#include "Views/Popover/BriefStatChips.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Popover/DayStrip.h"
#include "Views/Popover/EmptyAgenda.h"
#include "Views/Popover/FocusRow.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Popover/MorningBriefCard.h"
#include "Views/Shared/DisclosureHeader.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/RatingButtons.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using QuorvantaTest::FakeClock;

namespace {
// A shown, active window holding one widget, so keys and clicks reach it.
struct Window {
    // Owns the whole widget tree. The layout makes the content a child of this widget, so what the
    // tests create with a bare new is deleted with the Window, and pointers to it must not be used
    // after that.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The content takes the given width, while the window is 600 high whatever the content needs.
    // Since the window is shown and activated here, isVisible() and keyboard focus mean something
    // as soon as a test has its Window.
    explicit Window(QWidget *content, int width = 360)
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // The stretch takes the spare height, so a short widget such as the day strip is not
        // pulled to the height of the window.
        layout->addStretch();
        window->resize(width, 600);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used
        // in a constructor. If activation fails, the failure is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

// Delivers the enter event straight to the widget without moving the real pointer, so the result
// does not depend on where the cursor happens to be. sendEvent returns after the widget has
// handled it, so tests can check the highlight on the next line.
void hover(QWidget *widget)
{
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &enter);
}

void unhover(QWidget *widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// The number goes into both id and title, so allDay(2) is "e2" with the title "Event 2". Neither
// start nor end is set.
Meeting allDay(int n)
{
    Meeting meeting;
    meeting.id = QStringLiteral("e%1").arg(n);
    meeting.title = QStringLiteral("Event %1").arg(n);
    meeting.isAllDay = true;
    return meeting;
}

// A QDateTime built without a time zone is in local time, so headings such as "9:00 AM" come out
// the same wherever the tests run. The date matches the day given in brief().
QDateTime local(int hour, int minute)
{
    return QDateTime(QDate(2024, 5, 2), QTime(hour, minute));
}

// The brief most card tests share. With summary false the summary stays unset, which is the case
// where the card may offer its retry line; everything else is the same either way.
DailyBrief brief(bool summary)
{
    DailyBrief b;
    b.day = QStringLiteral("2024-05-02");
    b.generatedAt = local(7, 0);
    if (summary)
        b.summary = QStringLiteral("A full day.");
    // These figures fill all four stat chips: the meeting count, the total time, the free window
    // from 14:00 to 15:30 and the hosted meetings. The narrowing test needs the free window
    // present to see it dropped.
    b.stats.count = 4;
    b.stats.totalMinutes = 150;
    b.stats.hostingCount = 2;
    b.stats.freeStart = local(14, 0);
    b.stats.freeEnd = local(15, 30);
    // One item tied to a meeting and one without, so a single card has both a row that opens
    // something and a row that must not.
    b.focus = {{QStringLiteral("Ask about the launch"), QStringLiteral("m1"), local(9, 0)},
               {QStringLiteral("Drink water"), std::nullopt, std::nullopt}};
    using Kind = DailyBrief::Source::Kind;
    // Five sources of two meetings, interleaved and with the later meeting first. Grouping
    // therefore has to merge entries that are not neighbours and put 9:00 before 10:30, neither of
    // which would show with a tidy list.
    b.sources = std::vector<DailyBrief::Source>{
        {QStringLiteral("m2"), QStringLiteral("Review"), local(10, 30), Kind::prepNote, QStringLiteral("one")},
        {QStringLiteral("m1"), QStringLiteral("Sync"), local(9, 0), Kind::email, QStringLiteral("two")},
        {QStringLiteral("m2"), QStringLiteral("Review"), local(10, 30), Kind::email, QStringLiteral("three")},
        {QStringLiteral("m1"), QStringLiteral("Sync"), local(9, 0), Kind::prepNote, QStringLiteral("four")},
        {QStringLiteral("m2"), QStringLiteral("Review"), local(10, 30), Kind::email, QStringLiteral("five")},
    };
    return b;
}

// Records what a card asks for. The callbacks keep a pointer to this object, so it must stay in
// place and outlive the card; the tests declare it before the Window, which is then destroyed
// first.
struct Calls {
    int dismiss = 0;
    int regenerate = 0;
    QStringList opened;
    // Without regen, onRegenerate stays an empty function, and the card takes that to mean
    // regeneration is not offered. Results of several calls on one object add to the same
    // counters.
    MorningBriefCard::Actions actions(bool regen)
    {
        MorningBriefCard::Actions a;
        a.onOpenMeeting = [this](const QString &id) { opened.append(id); };
        a.onDismiss = [this] { ++dismiss; };
        if (regen)
            a.onRegenerate = [this] { ++regenerate; };
        return a;
    }
};

// Language and reduced motion are settings shared by the whole process, so the fixture puts them
// back after each test. Without that, a test that ends in Korean or with motion reduced would
// change the outcome of the next.
class DayAgendaViews : public ::testing::Test {
protected:
    void SetUp() override { ViewCatalogue::setLanguage(ViewCatalogue::Language::english); }
    // GoogleTest runs this even when a failed ASSERT has left the test body early, so the tests
    // need not restore these two settings themselves.
    void TearDown() override
    {
        ViewCatalogue::setLanguage(ViewCatalogue::Language::english);
        Theme::shared().setReduceMotion(false);
    }
};
} // namespace

TEST_F(DayAgendaViews, DayStripShowsTwoChipsThenACount)
{
    std::vector<Meeting> events;
    for (int i = 1; i <= 5; ++i)
        events.push_back(allDay(i));
    // Five events against room for two chips: the first two are named and the other three become
    // "+3".
    auto *strip = new DayStrip(events, QStringLiteral("3 meetings"), BriefButtonState{});
    Window window(strip);
    EXPECT_EQ(strip->chipTitles(), (QStringList{QStringLiteral("Event 1"), QStringLiteral("Event 2")}));
    EXPECT_EQ(strip->moreText(), QStringLiteral("+3"));

    strip->setContent({allDay(1), allDay(2)}, std::nullopt, std::nullopt);
    EXPECT_EQ(strip->chipTitles().size(), 2);
    EXPECT_TRUE(strip->moreText().isEmpty());
    // No button state means no button at all, rather than a hidden one, so callers have to check
    // for null.
    EXPECT_EQ(strip->briefButton(), nullptr);

    strip->setContent({}, std::nullopt, std::nullopt);
    QApplication::processEvents();
    // With no events, label or button, the strip still keeps a height of at least 24.
    EXPECT_GE(strip->height(), 24);
}

TEST_F(DayAgendaViews, AnAllDayChipAtItsNarrowestKeepsItsFirstCharacter)
{
    // Wide first characters (Hangul, emoji) must not leave a bare "…".
    for (const char *title : {"릴리스 동결 및 배포 금지 기간", "창립 기념일", "🎉 Launch party for the whole team",
                              "Release freeze for the whole team", "휴"}) {
        const QString text = QString::fromUtf8(title);
        AllDayChip chip(text);
        // The narrowest width a layout would give the chip, and so the hardest case for the
        // shortened title.
        chip.resize(chip.minimumSizeHint());
        const QString shown = chip.shownTitle();
        EXPECT_NE(shown, QStringLiteral("…")) << title;
        // The first character is measured as a grapheme, since one visible character may take
        // several UTF-16 units. The party emoji takes two, so text.left(1) would cut it in half,
        // while the boundary found here gives text.left(2).
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        EXPECT_TRUE(shown.startsWith(text.left(graphemes.toNextBoundary()))) << title << " → " << qPrintable(shown);
        // Matters most for the one-character title: the room reserved for a first character must
        // not make the minimum wider than the preferred width.
        EXPECT_LE(chip.minimumSizeHint().width(), chip.sizeHint().width()) << title;
    }
}

TEST_F(DayAgendaViews, BriefButtonFollowsItsStateAndRunsItsAction)
{
    int clicks = 0;
    // The third flag says whether the briefing is showing: false here gives the tooltip "Show
    // briefing", true further down gives "Hide briefing".
    auto *strip = new DayStrip({}, QStringLiteral("2 meetings"), BriefButtonState{true, true, false, [&] { ++clicks; }});
    Window window(strip);
    BriefIconButton *button = strip->briefButton();
    ASSERT_NE(button, nullptr);
    // Loading and unseen at once: the spinner stands in for the sun, the dot stays.
    EXPECT_TRUE(button->spinner()->isVisible());
    // The picture is in device pixels while the dot's place is known in logical ones, so the point
    // is scaled: at a ratio of 2, (22, 4) is read at (44, 8). rgb() leaves the alpha value out of
    // the comparison.
    const QImage picture = button->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QColor dot = picture.pixelColor(int(22 * ratio), int(4 * ratio));
    EXPECT_EQ(dot.rgb(), Theme::shared().color(Theme::Color::orange).rgb());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show briefing"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Show briefing"));

    hover(button);
    // The hover capsule is fainter while the briefing is hidden, 0.1, than while it is showing,
    // 0.16, as checked below.
    EXPECT_DOUBLE_EQ(button->capsuleOpacity(), 0.1);
    unhover(button);
    EXPECT_DOUBLE_EQ(button->capsuleOpacity(), 0);

    // The strip keeps the same button across a redraw.
    strip->setContent({}, QStringLiteral("2 meetings"), BriefButtonState{false, false, true, [&] { ++clicks; }});
    // Comparing the pointers shows the button was updated in place, so the one held by this test
    // stays valid for the checks that follow.
    EXPECT_EQ(strip->briefButton(), button);
    EXPECT_FALSE(button->spinner()->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Hide briefing"));
    hover(button);
    EXPECT_DOUBLE_EQ(button->capsuleOpacity(), 0.16);

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 20)); // a corner of the frame counts
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    // One click from the mouse and one from the Space key. Both run the callback given last, which
    // raises the same counter as the first one did.
    EXPECT_EQ(clicks, 2);
}

TEST_F(DayAgendaViews, SpinnerTurnsOnlyWhileShownAndNeverUnderReducedMotion)
{
    auto *spinner = new MiniSpinner;
    Window window(spinner);
    EXPECT_TRUE(spinner->isSpinning());
    spinner->hide();
    EXPECT_FALSE(spinner->isSpinning());
    // Set while the spinner is hidden, so showing it again has to look at the setting and not
    // simply resume.
    Theme::shared().setReduceMotion(true);
    spinner->show();
    EXPECT_FALSE(spinner->isSpinning());
}

TEST_F(DayAgendaViews, LoadingSymbolPulsesOnlyWhileShownAndWithMotion)
{
    auto *panel = new EmptyAgenda(EmptyAgendaKind::loading());
    Window window(panel);
    EXPECT_TRUE(panel->isPulsing());
    // The setting changes while the panel is on screen, and the pulse has to stop and start again
    // at once, without a hide or show in between.
    Theme::shared().setReduceMotion(true);
    EXPECT_FALSE(panel->isPulsing());
    Theme::shared().setReduceMotion(false);
    EXPECT_TRUE(panel->isPulsing());
    panel->hide();
    EXPECT_FALSE(panel->isPulsing());
    // Shown again before the kind changes; otherwise the last check would pass just because the
    // panel is hidden.
    panel->show();
    panel->setKind(EmptyAgendaKind::failed());
    EXPECT_FALSE(panel->isPulsing());
}

TEST_F(DayAgendaViews, FailedPanelRetriesAndItsDefaultDoesNothing)
{
    int retries = 0;
    auto *panel = new EmptyAgenda(EmptyAgendaKind::failed(), [&] { ++retries; });
    auto *quiet = new EmptyAgenda(EmptyAgendaKind::failed());
    // Window takes one widget, so the two panels share a holder.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->addWidget(panel);
    column->addWidget(quiet);
    Window window(holder);
    // Finds the button by its English title, which the fixture's language setting guarantees. Null
    // means the panel has no such button.
    auto buttonOf = [](EmptyAgenda *agenda) {
        for (auto *button : agenda->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Try again"))
                return button;
        // The cast gives both return statements the same type, which the deduced return type of
        // the lambda requires.
        return static_cast<QAbstractButton *>(nullptr);
    };
    ASSERT_NE(buttonOf(panel), nullptr);
    ASSERT_NE(buttonOf(quiet), nullptr);
    buttonOf(panel)->click();
    // This panel was made without a callback. Its button is there all the same, and pressing it
    // must neither crash nor raise the other panel's count.
    buttonOf(quiet)->click();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(panel->sceneButton(), nullptr);
}

TEST_F(DayAgendaViews, ClickingTheSceneStepsThroughItsListAndKeepsTheHeadline)
{
    QList<int> shifts;
    // Stands in for the real scenes and notes each shift it is asked for. The three names repeat
    // through shift % 3, so the test can tell the running count from the place in the list.
    EmptyAgenda::setSceneMaker([&](EmptyAgendaContent::SceneList list, const QDateTime &, int shift, QWidget *parent) {
        EXPECT_EQ(list, EmptyAgendaContent::SceneList::free);
        shifts.append(shift);
        auto *view = new QWidget(parent);
        view->setFixedSize(96, 72);
        return EmptyAgenda::Scene{view, QStringLiteral("scene %1").arg(shift % 3)};
    });
    for (bool reduced : {false, true}) {
        Theme::shared().setReduceMotion(reduced);
        // The maker is set once for both rounds and keeps adding to this list, so each round
        // starts it empty.
        shifts.clear();
        const QString title = QStringLiteral("No meetings tomorrow");
        auto *panel = new EmptyAgenda(EmptyAgendaKind::free(title, local(0, 0)));
        Window window(panel);
        EXPECT_EQ(panel->sceneButton()->toolTip(), QStringLiteral("Click me"));
        QTest::mouseClick(panel->sceneButton(), Qt::LeftButton);
        panel->sceneButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(panel->sceneButton(), Qt::Key_Space);
        QTest::mouseClick(panel->sceneButton(), Qt::LeftButton);
        // Shift 0 is the scene the panel opens with, and the three presses ask for 1, 2 and 3. The
        // exact list also shows that no scene was made twice, with or without motion.
        EXPECT_EQ(shifts, (QList<int>{0, 1, 2, 3}));
        // The panel's count goes on past the end of the list; wrapping is left to the maker, where
        // 3 % 3 gives scene 0.
        EXPECT_EQ(panel->shift(), 3);
        EXPECT_EQ(panel->quip(), QStringLiteral("scene 0")); // wrapped round a list of three
        EXPECT_EQ(panel->headline(), title);
        // A redraw with an equal kind keeps the scene where the clicks left it.
        panel->setKind(EmptyAgendaKind::free(title, local(0, 0)));
        EXPECT_EQ(panel->shift(), 3);
    }
    // The maker is shared by all panels and refers to the local list above, so it must be taken
    // out before this test returns.
    EmptyAgenda::setSceneMaker({});
}

// In the popup's narrow column the header still names the card: the time the
// brief was made gives way before the title is cut.
TEST_F(DayAgendaViews, ANarrowBriefCardKeepsItsTitleWholeBeforeShowingWhenItWasMade)
{
    Calls calls;
    auto *card = new MorningBriefCard(QStringLiteral("Your day"), brief(true), false, calls.actions(true));
    Window window(card, 280);
    // The rating buttons must be showing, as they take up the header room that makes 280 too
    // narrow for the time as well.
    ASSERT_TRUE(card->ratingSlot()->isVisible());
    EXPECT_FALSE(card->titleLabel()->isTruncated());
    EXPECT_FALSE(card->timeLabel()->isVisible());
    window.window->resize(480, 600);
    // Polls, because the time label may come back only once the event loop has handled the new
    // size.
    QTRY_VERIFY(card->timeLabel()->isVisible());
    EXPECT_FALSE(card->titleLabel()->isTruncated());
}

TEST_F(DayAgendaViews, BriefCardHeaderFollowsLoadingBriefAndRegeneration)
{
    Calls calls;
    auto *card = new MorningBriefCard(QStringLiteral("Today"), std::nullopt, true, calls.actions(true));
    Window window(card);
    // Names the visible header parts in a fixed order, so one string comparison checks both what
    // is shown and what is not.
    auto shown = [&] {
        QStringList parts;
        if (card->timeLabel()->isVisible())
            parts << QStringLiteral("time");
        if (card->ratingSlot()->isVisible())
            parts << QStringLiteral("rating");
        if (card->headerSpinner()->isVisible())
            parts << QStringLiteral("spinner");
        if (card->regenerateButton()->isVisible())
            parts << QStringLiteral("regenerate");
        if (card->hideButton()->isVisible())
            parts << QStringLiteral("hide");
        return parts.join(QLatin1Char(' '));
    };
    // A first load with nothing to show yet: the spinner is in the body, so the header has only
    // the hide button.
    EXPECT_EQ(shown(), QStringLiteral("hide"));
    ASSERT_NE(card->body(), nullptr);
    EXPECT_TRUE(card->body()->findChild<MiniSpinner *>());

    card->setContent(QStringLiteral("Today"), brief(false), true, calls.actions(true));
    // With a brief already there, loading moves the spinner to the header and the brief stays
    // readable. Rating, regenerate and the retry line wait until the load is over.
    EXPECT_EQ(shown(), QStringLiteral("time spinner hide"));
    EXPECT_FALSE(card->body()->findChild<QPushButton *>(QStringLiteral("retry")));

    card->setContent(QStringLiteral("Today"), std::nullopt, false, calls.actions(true));
    EXPECT_EQ(shown(), QStringLiteral("regenerate hide"));
    // Neither a brief nor a load leaves nothing to put in the body, so it is null and must be
    // checked before use.
    EXPECT_EQ(card->body(), nullptr);

    EXPECT_FALSE(card->ratingContext());
    card->setContent(QStringLiteral("Today"), brief(true), false, calls.actions(false));
    EXPECT_EQ(shown(), QStringLiteral("time rating hide"));
    // The rating's age comes from the card's clock at the moment of rating.
    auto clock = std::make_shared<FakeClock>(local(7, 0).addSecs(90));
    card->setClock(clock);
    // Ages are whole minutes, rounded down: 90 seconds give 1, and ten minutes later 690 seconds
    // give 11.
    EXPECT_EQ(card->ratingContext()->fields.value(QStringLiteral("age_min")), QStringLiteral("1"));
    clock->advance(std::chrono::minutes(10));
    EXPECT_EQ(card->ratingContext()->fields.value(QStringLiteral("age_min")), QStringLiteral("11"));
    // The identity joins the day and the second the brief was made, so a brief made anew for the
    // same day counts as another one to rate. The seconds are worked out here because they depend
    // on the machine's time zone.
    EXPECT_EQ(card->ratingIdentity(),
              QStringLiteral("2024-05-02|") + QString::number(local(7, 0).toSecsSinceEpoch()) + QStringLiteral(".0"));
    EXPECT_EQ(card->ratingButtons()->identity(), card->ratingIdentity());

    // No summary: the retry line only when regeneration is offered.
    card->setContent(QStringLiteral("Today"), brief(false), false, calls.actions(false));
    EXPECT_FALSE(card->body()->findChild<QPushButton *>(QStringLiteral("retry")));
    card->setContent(QStringLiteral("Today"), brief(false), false, calls.actions(true));
    EXPECT_EQ(shown(), QStringLiteral("time rating regenerate hide"));
    // Looked up after the last setContent, since the earlier state had no such button.
    auto *retry = card->body()->findChild<QPushButton *>(QStringLiteral("retry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    card->regenerateButton()->click();
    card->hideButton()->click();
    // The retry line and the header button run the same action, hence two.
    EXPECT_EQ(calls.regenerate, 2);
    EXPECT_EQ(calls.dismiss, 1);
}

TEST_F(DayAgendaViews, FocusRowsOpenOnlyTheirMeeting)
{
    Calls calls;
    auto *card = new MorningBriefCard(QStringLiteral("Today"), brief(true), false, calls.actions(true));
    Window window(card);
    const auto rows = card->findChildren<FocusRow *>();
    ASSERT_EQ(rows.size(), 2);
    // Told apart by their meeting, so the test does not rely on the order in which findChildren
    // returns the rows.
    FocusRow *tied = rows[0]->item().meetingID ? rows[0] : rows[1];
    FocusRow *bare = tied == rows[0] ? rows[1] : rows[0];

    // Four pixels from the right edge, well away from the start of the text: the whole row takes
    // the click.
    QTest::mouseClick(tied, Qt::LeftButton, {}, QPoint(tied->width() - 4, tied->height() / 2));
    EXPECT_EQ(calls.opened, QStringList{QStringLiteral("m1")});
    EXPECT_EQ(tied->toolTip(), QStringLiteral("Open this meeting's prep note"));
    hover(tied);
    EXPECT_DOUBLE_EQ(tied->highlightOpacity(), 0.06);

    // A long item keeps to two lines, the second one ending in an ellipsis.
    auto *text = bare->findChildren<ClampedText *>().last();
    // Makes sure the last label in the row is the item's text before it is replaced with a longer
    // one.
    ASSERT_EQ(text->text(), bare->item().text);
    text->setText(QStringLiteral("Block the free afternoon for the quarterly plan; the draft is due Friday and "
                                 "finance still waits for the hiring numbers from the team leads"));
    QApplication::processEvents();
    const QStringList lines = text->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << qPrintable(lines.last());

    EXPECT_FALSE(bare->isEnabled());
    EXPECT_TRUE(bare->toolTip().isEmpty());
    hover(bare);
    EXPECT_DOUBLE_EQ(bare->highlightOpacity(), 0);
    QTest::mouseClick(bare, Qt::LeftButton);
    // Still the one meeting opened from the tied row; the click on the disabled row added nothing.
    EXPECT_EQ(calls.opened.size(), 1);
}

TEST_F(DayAgendaViews, SourcesFoldedCountEverySourceAndGroupByMeetingWhenOpen)
{
    Calls calls;
    auto *card = new MorningBriefCard(QStringLiteral("Today"), brief(true), false, calls.actions(true));
    Window window(card);
    ASSERT_TRUE(card->sourcesHeader());
    EXPECT_FALSE(card->showsSources());
    // While folded, the group headings do not exist at all, rather than being hidden.
    EXPECT_TRUE(card->findChildren<QWidget *>(QStringLiteral("groupHeading")).isEmpty());

    card->sourcesHeader()->click();
    QApplication::processEvents();
    EXPECT_TRUE(card->showsSources());
    QStringList headings;
    for (auto *heading : card->findChildren<ClampedText *>(QStringLiteral("groupHeading")))
        headings.append(heading->text());
    // Five sources end up under two headings, in order of start time although the list begins with
    // the 10:30 meeting.
    EXPECT_EQ(headings, (QStringList{QStringLiteral("9:00 AM  Sync"), QStringLiteral("10:30 AM  Review")}));

    // A redraw keeps the list open; a card made anew starts folded.
    card->setContent(QStringLiteral("Today"), brief(true), false, calls.actions(true));
    EXPECT_TRUE(card->showsSources());
    // Whether the list is open belongs to the card and not to the brief: this second card has
    // equal content and is still folded.
    MorningBriefCard again(QStringLiteral("Today"), brief(true), false, calls.actions(true));
    EXPECT_FALSE(again.showsSources());
}

TEST_F(DayAgendaViews, NarrowingTheCardDropsOnlyTheFreeWindowChip)
{
    // Chip texts differ in width between languages, so the widths are taken from the chips
    // themselves and no pixel numbers are fixed here.
    for (auto language : {ViewCatalogue::Language::english, ViewCatalogue::Language::korean}) {
        ViewCatalogue::setLanguage(language);
        const QString code = ViewCatalogue::languageCode(language);
        Calls calls;
        auto *card = new MorningBriefCard(QStringLiteral("Today"), brief(true), false, calls.actions(true));
        Window window(card, 600);
        BriefStatChips *chips = card->chips();
        ASSERT_TRUE(chips);
        auto symbols = [&] {
            QStringList list;
            for (const auto &chip : chips->shownChips())
                list.append(chip.symbol);
            return list.join(QLatin1Char(' '));
        };
        // Rounds up so that the row never gets less than asked for: 300.4 becomes a window of 301
        // + 24 = 325.
        auto narrowTo = [&](qreal chipRowWidth) {
            // The card's margins are 12 on each side.
            window.window->resize(int(std::ceil(chipRowWidth)) + 24, 600);
            QApplication::processEvents();
        };
        const qreal withFree = chips->rowWidth(true);
        const qreal withoutFree = chips->rowWidth(false);
        // The steps below need a width at which only the shorter row fits, so the test stops here
        // if the free window adds nothing.
        ASSERT_GT(withFree, withoutFree) << qPrintable(code);

        narrowTo(withFree);
        EXPECT_EQ(symbols(), QStringLiteral("calendar clock cup.and.saucer crown.fill")) << qPrintable(code);
        // Two pixels less, because narrowTo may round up by almost one; the row is then still more
        // than one pixel short.
        narrowTo(withFree - 2);
        EXPECT_EQ(symbols(), QStringLiteral("calendar clock crown.fill")) << qPrintable(code);
        // Too narrow for either row: still the row without the free window.
        narrowTo(withoutFree - 20);
        EXPECT_EQ(symbols(), QStringLiteral("calendar clock crown.fill")) << qPrintable(code);
        // Even at the narrowest width, the description for screen readers still gives the meeting
        // count in the current language.
        EXPECT_NE(chips->accessibleName().indexOf(language == ViewCatalogue::Language::korean
                                                      ? QString::fromUtf8("회의 4개")
                                                      : QStringLiteral("4 meetings")),
                  -1)
            << qPrintable(code);
    }
}
