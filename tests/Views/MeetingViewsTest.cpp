// The meeting views under the pointer, the keyboard and the clipboard: the
// context menu copies and logs, links leave only through the web-only
// opener, the hero card and agenda rows open their note and ask for one at
// the right moment, and the key colours are drawn where they belong.
#include "MeetingFixtures.h"
#include "ScreenshotRenderer.h"
#include "testkit/CapturingReporter.h"
#include "testkit/RecordingBrowser.h"

#include "Models/AttendeeNames.h"
#include "Presentation/FreeTimeRowContent.h"
#include "Presentation/Theme.h"
#include "Views/Meeting/AgendaRow.h"
#include "Views/Meeting/EmptySceneView.h"
#include "Views/Meeting/FreeTimePill.h"
#include "Views/Meeting/FreeTimeRow.h"
#include "Views/Meeting/HeroCard.h"
#include "Views/Meeting/LinkLabelButton.h"
#include "Views/Meeting/LocationLinkView.h"
#include "Views/Meeting/MeetingContextMenu.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Meeting/PlaceLink.h"
#include "Views/Meeting/PrepPreview.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/JoinButton.h"
#include "Views/Shared/PillButton.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace MeetingViewsTestCases {

using namespace QuorvantaTest;
using MeetingFixtures::meeting;
using MeetingFixtures::state;

namespace {
// The map and prefetch callbacks handed out by services() capture this object, so a Rig has to
// stay in place and outlive each view built from it. The tests that show a view declare the Rig
// before the Shown, which makes the window and its view go first.
struct Rig {
    // services() copies this pointer at the time of the call. Putting another recorder here
    // reaches only services built afterwards; views and menus made earlier keep reporting to the
    // old one.
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    QStringList maps;
    QStringList prefetched;
    // The clipboard is the application's real one, shared by all tests in the process, so a test
    // that reads it should first put in a known text.
    MeetingServices services()
    {
        MeetingServices s;
        s.browser = browser;
        s.openMap = [this](const QString &place) { maps << place; };
        s.prefetchPlace = [this](const QString &place) { prefetched << place; };
        s.clipboard = QGuiApplication::clipboard();
        return s;
    }
};

// Shows a widget in a window of the given width.
struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    explicit Shown(QWidget *content, int width = 360)
    {
        // With no margins and a fixed window width, the content gets exactly the requested width,
        // which the width-dependent tests rely on.
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        window->setFixedWidth(width);
        // Away from the pointer, so nothing starts out hovered.
        QCursor::setPos(0, 0);
        window->move(300, 300);
        window->show();
        // Lets the show and layout events arrive, so that geometry and visibility are real by the
        // time the constructor returns.
        QApplication::processEvents();
        // A click of an earlier test may have left the pointer where this window is.
        QTest::mouseMove(window.get(), QPoint(-50, -50));
        QApplication::processEvents();
    }
};

// Delivers the enter event directly and synchronously, so the widget's reaction can be checked on
// the next line without moving the real pointer or running the event loop.
void hover(QWidget *widget)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &enter);
}

// The counterpart of hover(): without it the widget goes on believing the pointer is over it,
// since no real pointer movement will tell it otherwise.
void unhover(QWidget *widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// Keeps the menu's own order, so comparing the result with a list checks order and completeness as
// well as the wording.
QStringList titles(QMenu *menu)
{
    QStringList list;
    for (QAction *action : menu->actions())
        list << action->text();
    return list;
}

// Matches the whole title and returns the first hit, or null when there is none. The callers
// trigger the result directly, so it is meant for titles the menu is known to have.
QAction *action(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

// Searches all descendants, but not the root itself. isVisibleTo(root) ignores whether the root's
// own window is on screen and skips children that are hidden below it, such as controls that are
// built but not shown at the moment. Returns null when nothing fits.
template <typename T>
T *find(QWidget *root, auto predicate)
{
    for (T *child : root->findChildren<T *>())
        if (child->isVisibleTo(root) && predicate(child))
            return child;
    return nullptr;
}

// The theme is one object for the whole process, and tests here change its motion setting and
// colour scheme.
class MeetingViews : public ::testing::Test {
protected:
    // Runs also when an ASSERT has left the test early, so a failing test does not hand reduced
    // motion or the dark scheme on to the next one.
    void TearDown() override
    {
        Theme::shared().setReduceMotion(false);
        Theme::shared().setScheme(Theme::Scheme::light);
    }
};
} // namespace

// A preview of a note written as lines shows them as lines, and a one-line
// text reads the breaks as spaces.
TEST_F(MeetingViews, TextLinesEndAtTheTextsOwnLineBreaks)
{
    // Three lines of text against a limit of two and then one, so both calls have something left
    // over to cut.
    const QString note = QStringLiteral("Agree the launch date\nReview the open design questions\nBring numbers");
    std::unique_ptr<ClampedText> two(ClampedText::meetingLine(note, Theme::font(12), Theme::Color::secondaryLabel, 2));
    // At 600 wide the first line would have room for more words, so its ending after "date" comes
    // from the line break and not from wrapping.
    const QStringList lines = two->linesAt(600);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Agree the launch date"));
    // Only the beginning is compared, because the last permitted line may also carry a sign of the
    // text that was cut after it.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Review the open design questions"))) << lines[1].toStdString();
    std::unique_ptr<ClampedText> one(ClampedText::meetingLine(note, Theme::font(12), Theme::Color::secondaryLabel, 1));
    // value(0) yields an empty string when there are no lines, so that case fails the check
    // instead of reading past the end of the list.
    EXPECT_TRUE(one->linesAt(1000).value(0).startsWith(QStringLiteral("Agree the launch date Review")));
}

TEST_F(MeetingViews, WebOnlyOpenerRefusesEveryOtherSchemeAndLogsIt)
{
    CapturedLog log;
    // Stands behind the filter: whatever the opener lets through lands here, so an empty list
    // proves that nothing was passed on.
    auto inner = std::make_shared<RecordingBrowser>();
    auto opener = BrowserOpener::webOnly(inner);
    // Five links have a scheme other than http or https. The sixth is https but has an empty host,
    // so the scheme alone is not enough to be let through.
    for (const char *link : {"file:///etc/passwd", "smb://host/share", "javascript:alert(1)", "zoommtg://zoom.us/join?x=1",
                             "ftp://host/x", "https:///no-host"})
        EXPECT_FALSE(opener->open(QUrl(QString::fromLatin1(link)))) << link;
    EXPECT_TRUE(inner->opened.isEmpty());
    const auto refused = log.flushed();
    std::vector<Log::Entry> entries;
    // The capture may hold other events too, so only the refusals are counted, in the order in
    // which the links were tried.
    for (const auto &e : refused)
        if (e.event == QStringLiteral("link.refused"))
            entries.push_back(e);
    // One entry for each of the six links. It is an ASSERT because the next lines index into the
    // list.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].fields->value(QStringLiteral("scheme")), QStringLiteral("file"));
    EXPECT_EQ(entries[1].fields->value(QStringLiteral("scheme")), QStringLiteral("smb"));
    // "passwd" occurs only in the path of the first link. Serialising the whole entry checks every
    // field, not just the scheme.
    for (const auto &e : entries)
        EXPECT_FALSE(QString::fromUtf8(e.toJSON()).contains(QStringLiteral("passwd"))) << "the link stays out of the log";

    EXPECT_TRUE(opener->open(QUrl(QStringLiteral("https://meet.google.com/abc"))));
    // QUrl turns the scheme into lower case while parsing, so an upper-case HTTP counts as a web
    // link like any other.
    EXPECT_TRUE(opener->open(QUrl(QStringLiteral("HTTP://example.com/"))));
    EXPECT_EQ(inner->opened.size(), 2);
}

TEST_F(MeetingViews, AJoinLinkOfAnotherSchemeOpensNothingAndAnHttpsOneOpensOnce)
{
    for (const char *link : {"file:///etc/passwd", "smb://evil/share"}) {
        // A new recorder and a new log for each link, so the counts below start from zero on every
        // round.
        Rig rig;
        CapturedLog log;
        // The start lies five minutes in the past, which makes the meeting a live one, as the card
        // is told by its first flag.
        auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), -5));
        s.meeting.joinURL = QUrl(QString::fromLatin1(link));
        auto *card = new HeroCard(s, true, false, {}, rig.services());
        Shown shown(card);
        // The button is there even for a link that will be refused. The refusal happens on the
        // click, not while the card is built.
        ASSERT_NE(card->joinButton(), nullptr);
        QTest::mouseClick(card->joinButton(), Qt::LeftButton);
        EXPECT_TRUE(rig.browser->opened.isEmpty()) << link;
        // Entries are flushed before they are looked up by event; the same order is kept wherever
        // this file counts log entries.
        log.flushed();
        EXPECT_EQ(log.withEvent(QStringLiteral("link.refused")).size(), 1u) << link;

        // The agenda row's join button goes through the same opener.
        Meeting later = s.meeting;
        // The agenda row offers a join button as its trailing control while the meeting is still
        // ahead, so the copy is moved to run from 10 to 20 minutes after now. It keeps the refused
        // link.
        later.start = s.now.addSecs(600);
        later.end = s.now.addSecs(1200);
        auto *row = new AgendaRow(state(later), false, {}, rig.services());
        Shown shownRow(row);
        auto *join = qobject_cast<JoinButton *>(row->trailing());
        ASSERT_NE(join, nullptr);
        QTest::mouseClick(join, Qt::LeftButton);
        EXPECT_TRUE(rig.browser->opened.isEmpty()) << link;
        log.flushed();
        // The log still holds the card's refusal, so the row's click brings the total to two.
        EXPECT_EQ(log.withEvent(QStringLiteral("link.refused")).size(), 2u) << link;
    }
    // The control case with the fixture's own https link: it shows that the empty lists above come
    // from the scheme and not from a click that missed the button.
    Rig rig;
    auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), -5));
    auto *card = new HeroCard(s, true, false, {}, rig.services());
    Shown shown(card);
    QTest::mouseClick(card->joinButton(), Qt::LeftButton);
    ASSERT_EQ(rig.browser->opened.size(), 1);
    EXPECT_EQ(rig.browser->opened[0], *s.meeting.joinURL);
}

TEST_F(MeetingViews, ContextMenuCopiesReplacingTheClipboardAndLogsOnlyReferences)
{
    Rig rig;
    CapturedLog log;
    Meeting m = meeting(QStringLiteral("m"), QStringLiteral("Secret title"), 30);
    // Blanks in front and a blank plus a line break behind: the copied text has to come out
    // trimmed, with the inner spaces and the comma untouched.
    m.location = QStringLiteral("  Room 4, 1 Market St \n");
    // A known earlier content, so the checks below can tell a replaced clipboard from one that
    // happened to hold the right text.
    QGuiApplication::clipboard()->setText(QStringLiteral("what was there"));

    std::unique_ptr<QMenu> menu(MeetingContextMenu::menu(m, rig.services(), nullptr));
    // All three entries appear because the meeting has a join link, a location and a calendar
    // link. Each one depends on its own field, as the bare meeting at the end shows.
    EXPECT_EQ(titles(menu.get()),
              (QStringList{QStringLiteral("Copy Join Link"), QStringLiteral("Copy Location"), QStringLiteral("Open in Google Calendar")}));

    action(menu.get(), QStringLiteral("Copy Location"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Room 4, 1 Market St"));
    action(menu.get(), QStringLiteral("Copy Join Link"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://meet.google.com/abc-defg-hij"));

    // The calendar entry is written before opening, even when the browser refuses.
    rig.browser = std::make_shared<RecordingBrowser>();
    // The menu has to be built anew here: services() picks up the fresh recorder, and the calendar
    // link now has a scheme the web-only opener refuses.
    Meeting refused = m;
    refused.htmlLink = QUrl(QStringLiteral("file:///etc/passwd"));
    std::unique_ptr<QMenu> other(MeetingContextMenu::menu(refused, rig.services(), nullptr));
    action(other.get(), QStringLiteral("Open in Google Calendar"))->trigger();
    EXPECT_TRUE(rig.browser->opened.isEmpty());

    log.flushed();
    const auto copiedLink = log.withEvent(QStringLiteral("meeting.link_copied"));
    ASSERT_EQ(copiedLink.size(), 1u);
    // The log names the service behind the link, not the link itself.
    EXPECT_EQ(copiedLink[0].fields->value(QStringLiteral("service")), QStringLiteral("Google Meet"));
    // The meeting is identified through Log::ref, so entries about one meeting can be matched
    // without the raw id being written.
    EXPECT_EQ(copiedLink[0].fields->value(QStringLiteral("meeting")), Log::ref(m.id));
    EXPECT_EQ(log.withEvent(QStringLiteral("meeting.location_copied")).size(), 1u);
    EXPECT_EQ(log.withEvent(QStringLiteral("meeting.calendar_opened")).size(), 1u);
    // Looks at every captured entry, not only the copy events, so a detail leaking through some
    // other event would be noticed as well.
    for (const auto &e : log.entries()) {
        const QString line = QString::fromUtf8(e.toJSON());
        EXPECT_FALSE(line.contains(QStringLiteral("Market St")) || line.contains(QStringLiteral("abc-defg"))
                     || line.contains(m.id))
            << line.toStdString();
    }

    // Without links and with a location of nothing but white space the menu has no entries at all:
    // such a location counts as none, and there is no disabled or empty item in its place.
    Meeting bare = meeting(QStringLiteral("bare"), QStringLiteral("Bare"), 30);
    bare.joinURL.reset();
    bare.htmlLink.reset();
    bare.location = QStringLiteral(" \n ");
    std::unique_ptr<QMenu> empty(MeetingContextMenu::menu(bare, rig.services(), nullptr));
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(MeetingViews, RightClickAndTheMenuKeyOpenTheMeetingMenu)
{
    Rig rig;
    // The fixture meeting has no location, so the menu opened below has two entries, the join link
    // and the calendar, and no "Copy Location".
    auto *row = new AgendaRow(state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), 30)), false, {}, rig.services());
    Shown shown(row);
    // The event carries the position twice, relative to the main line and on the screen.
    // mapToGlobal keeps the two in agreement.
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(20, 10), row->mainLine()->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(row->mainLine(), &mouse);
    ASSERT_NE(row->contextMenu()->lastMenu(), nullptr);
    EXPECT_EQ(row->contextMenu()->lastMenu()->actions().size(), 2);
    row->contextMenu()->lastMenu()->close();

    // The menu key on a focused button inside the row reaches the row's menu.
    auto *join = qobject_cast<JoinButton *>(row->trailing());
    ASSERT_NE(join, nullptr);
    // Sent to the button, not to the row. Qt offers a context menu event that a widget ignores to
    // its parent, and this is the way up that the test exercises.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(2, 2), join->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(join, &key);
    ASSERT_NE(row->contextMenu()->lastMenu(), nullptr);
    row->contextMenu()->lastMenu()->close();
}

TEST_F(MeetingViews, HeroCardOpensItsNoteAndAsksForOneOnlyWhenItShould)
{
    // Each case is a note state, whether a key is present, and how many requests opening the card
    // should cause.
    struct Case {
        const char *name;
        // No value means that there has never been a note for the meeting, which differs from a
        // note that is loading or has failed.
        std::optional<PrepState> state;
        bool hasKavriKey;
        int generations;
    };
    // Only a missing state together with a key leads to a request. A loading note is already on
    // its way, and a failed one is not retried merely by opening the card.
    const Case cases[] = {
        {"no note, AI available", std::nullopt, true, 1},
        {"no note, no AI", std::nullopt, false, 0},
        {"loading", PrepState::loading(), true, 0},
        {"failed", PrepState::failed(QStringLiteral("x")), true, 0},
    };
    for (const auto &c : cases) {
        Rig rig;
        QList<bool> generated;
        QList<bool> told;
        MeetingExpansion expansion;
        // Records the force flag of each request, so both the number of requests and their kind
        // can be checked.
        expansion.onGenerate = [&](bool force) { generated << force; };
        // A plain widget is enough: the card only has to show that it puts in whatever the factory
        // returns.
        expansion.makeNoteCard = [](const MeetingViewState &) { return new QWidget; };
        auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), 20));
        s.prepState = c.state;
        s.hasKavriKey = c.hasKavriKey;
        auto *card = new HeroCard(s, false, false, expansion, rig.services());
        // Connected before the first click, so the list holds the complete sequence of changes.
        QObject::connect(card, &HeroCard::expandedChanged, [&](bool open) { told << open; });
        Shown shown(card);
        QTest::mouseClick(card->prepButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(card->isExpanded()) << c.name;
        EXPECT_EQ(generated.size(), c.generations) << c.name;
        // Indexing an empty list is not allowed, and three of the four cases leave it empty.
        if (!generated.isEmpty()) {
            EXPECT_FALSE(generated[0]) << "opening asks without force";
        }
        EXPECT_EQ(card->prepButton()->title(), QStringLiteral("Hide note")) << c.name;
        EXPECT_EQ(card->preview(), nullptr) << c.name << ": the preview is gone while open";
        EXPECT_NE(card->noteCard(), nullptr) << c.name;
        // The second call closes the card again. No request may be added, so the expected count
        // stays the same as after opening.
        card->togglePrep();
        QApplication::processEvents();
        EXPECT_EQ(generated.size(), c.generations) << c.name << ": closing never asks";
        // Exactly one signal for each change. A repeated or missing one would alter the list even
        // if the card ended up in the right state.
        EXPECT_EQ(told, (QList<bool>{true, false})) << c.name;
    }
}

TEST_F(MeetingViews, FacesNameTheirPeopleUnderThePointerInRowsAndTheHeroCard)
{
    struct Case {
        const char *name;
        bool hero;
    };
    const Case cases[] = {{"agenda row", false}, {"hero card", true}};
    for (const Case &c : cases) {
        Rig rig;
        auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), 30));
        // The cast gives both branches of the conditional a common type; two unrelated class
        // pointers would not compile.
        QWidget *view = c.hero ? static_cast<QWidget *>(new HeroCard(s, false, false, {}, rig.services()))
                               : new AgendaRow(s, false, {}, rig.services());
        Shown shown(view);
        auto *faces = find<AvatarStack>(view, [](AvatarStack *) { return true; });
        ASSERT_NE(faces, nullptr) << c.name;
        // The pointer over the first face finds the faces, not a layer above them.
        const QPoint onFace = faces->faceRect(0).center().toPoint();
        const QPoint inWindow = faces->mapTo(shown.window.get(), onFace);
        // childAt returns the deepest visible child at the point, so a transparent label or
        // overlay above the faces would be found in their place and fail here.
        EXPECT_EQ(shown.window->childAt(inWindow), faces) << c.name;
        // Asks for the tooltip directly, which avoids waiting for Qt's hover delay.
        QHelpEvent help(QEvent::ToolTip, onFace, faces->mapToGlobal(onFace));
        QApplication::sendEvent(faces, &help);
        // The first face belongs to the first attendee who is not the user, so faces and
        // otherAttendees() have to keep the same order.
        EXPECT_EQ(QToolTip::text(), AttendeeNames::fullName(s.meeting.otherAttendees().front())) << c.name;
        // The tooltip is shared by the whole application, so it is dismissed before the next case
        // looks at it.
        QToolTip::hideText();
        if (!c.hero) {
            // A click on the faces still opens the row.
            auto *row = static_cast<AgendaRow *>(view);
            QTest::mouseClick(faces, Qt::LeftButton, {}, onFace);
            QApplication::processEvents();
            EXPECT_TRUE(row->isExpanded()) << c.name;
        }
    }
}

TEST_F(MeetingViews, HeroCardMovesRatingAndCalendarBelowBeforeCuttingTheJoinTitle)
{
    // The rating and the calendar button leave for a line of their own
    // before the join title is cut; it is cut only where the join and prep
    // buttons alone leave it no room. The widths are measured from the
    // card's own parts: whatever the font, each case lies on its side of the line.
    const auto make = [](Rig &rig) {
        auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Quarterly planning"), 20));
        s.meeting.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        s.meeting.htmlLink = QUrl(QStringLiteral("https://www.google.com/calendar/event?eid=abc"));
        // A finished note gives the prep button its "Read note" title, so the measured width and
        // the widths in the cases belong to the same wording.
        s.prepState = PrepState::ready(PrepNote{});
        MeetingExpansion expansion;
        // The rating has a fixed size, so its share of the trailing width is the same in the
        // measuring pass and in every case.
        expansion.makeRating = [](const MeetingViewState &) {
            auto *rating = new QWidget;
            rating->setFixedSize(76, 24);
            return rating;
        };
        return new HeroCard(s, false, false, expansion, rig.services());
    };
    // With a join button J wide, a prep button P wide and trailing actions T wide, buttons becomes
    // 32 + J + 8 + P + 8 = J + P + 48, and all becomes J + P + T + 48.
    int buttons = 0;
    int all = 0;
    {
        Rig rig;
        HeroCard *card = make(rig);
        Shown shown(card, 600);
        // The card's inset of 16 on each side, the row's spacing of 8.
        buttons = 2 * 16 + card->joinButton()->sizeHint().width() + 8 +
                  card->prepButton()->sizeHint().width() + 8;
        all = buttons + card->trailingActions()->sizeHint().width();
    }
    // beside tells whether rating and calendar share the buttons' row, joinCut whether the join
    // title is shortened. No case has both, since the second line is used first.
    struct Case {
        const char *name;
        int width;
        bool beside;
        bool joinCut;
    };
    // The pair all and all - 1 pins the switch to a single pixel. The value of buttons includes
    // the gap of 8 in front of the trailing actions, so taking off 20 leaves the two buttons at
    // least 12 short even if that gap is not needed.
    const Case cases[] = {
        {"room for all", all + 40, true, false},
        {"room for all, to the pixel", all, true, false},
        {"a pixel short of all", all - 1, false, false},
        {"the whole buttons only", buttons, false, false},
        {"short of the whole buttons", buttons - 20, false, true},
        {"a narrow card", 260, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        HeroCard *card = make(rig);
        Shown shown(card, c.width);
        ASSERT_NE(card->joinButton(), nullptr);
        ASSERT_NE(card->calendarButton(), nullptr);
        QWidget *trailing = card->trailingActions();
        // The three widgets can sit in different containers, so their rectangles are converted to
        // the card's coordinates before they are compared.
        const QRect join(card->joinButton()->mapTo(card, QPoint()), card->joinButton()->size());
        const QRect prep(card->prepButton()->mapTo(card, QPoint()), card->prepButton()->size());
        const QRect rest(trailing->mapTo(card, QPoint()), trailing->size());
        // Sharing a parent with the join button means standing in the same row; otherwise the
        // trailing actions have moved to a container of their own.
        EXPECT_EQ(trailing->parentWidget() == card->joinButton()->parentWidget(), c.beside) << c.width;
        if (c.beside) {
            EXPECT_EQ(rest.center().y(), join.center().y()) << c.width;
            // QRect::right() is the last column inside the rectangle, one less than left plus
            // width, so neighbours that touch satisfy this and overlapping ones do not.
            EXPECT_LE(prep.right(), rest.left()) << c.width;
        } else {
            EXPECT_GT(rest.top(), join.bottom()) << c.width;
        }
        EXPECT_LE(join.right(), prep.left()) << c.width;
        EXPECT_LE(std::max(rest.right(), prep.right()), card->width()) << c.width;
        // The shown title differs from the full one only when it was shortened, so this comparison
        // detects the cut without depending on how the cut is drawn.
        EXPECT_EQ(card->joinButton()->shownTitle() != card->joinButton()->title(), c.joinCut) << c.width;
        // Holds in every case, down to the narrow card: it is the join title that gives way, never
        // the prep title.
        EXPECT_EQ(card->prepButton()->shownTitle(), card->prepButton()->title()) << c.width;
    }
}

TEST_F(MeetingViews, HeroCardRowsFollowTheMeeting)
{
    Rig rig;
    auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), 20));
    s.meeting.joinURL.reset();
    s.meeting.htmlLink.reset();
    s.meeting.isOrganizedByMe = true;
    // This card is never put into a window and has no parent, so the test deletes it itself.
    auto *bare = new HeroCard(s, false, false, {}, rig.services());
    EXPECT_EQ(bare->joinButton(), nullptr);
    EXPECT_EQ(bare->calendarButton(), nullptr);
    EXPECT_NE(bare->hostBadge(), nullptr) << "hosting three others";
    EXPECT_EQ(bare->placeRow(), nullptr);
    delete bare;

    // The meeting still counts as organised by the user, so the badge disappears below because
    // there is nobody else to host.
    s.meeting.attendees.resize(1); // only the user
    // An address and a link in one text. The card has to pick out the address for the place row.
    s.meeting.location = QStringLiteral("Room 4, 1 Market St, San Francisco, CA https://maps.example.com/x");
    s.prepState = PrepState::ready(PrepNote{});
    MeetingExpansion expansion;
    int ratings = 0;
    expansion.makeRating = [&](const MeetingViewState &) {
        ++ratings;
        return new QWidget;
    };
    auto *alone = new HeroCard(s, false, false, expansion, rig.services());
    Shown shown(alone);
    EXPECT_EQ(alone->hostBadge(), nullptr);
    EXPECT_EQ(alone->peopleRow(), nullptr);
    EXPECT_NE(qobject_cast<PlaceLink *>(alone->placeRow()), nullptr) << "a place with a link shows the place only";
    // The first card had no location and so asked for nothing. The single entry in the shared Rig
    // therefore comes from this card.
    EXPECT_EQ(rig.prefetched.size(), 1) << "the place is resolved once the link shows";
    EXPECT_NE(alone->rating(), nullptr);
    EXPECT_EQ(alone->prepButton()->title(), QStringLiteral("Read note"));
    // The rating belongs to the closed card: it was there a moment ago with the same finished
    // note, and opening alone removes it.
    alone->togglePrep();
    EXPECT_EQ(alone->rating(), nullptr) << "no rating while open";
}

TEST_F(MeetingViews, AgendaRowTrailingControlFollowsTimeAndPointer)
{
    Rig rig;
    // Starts in 30 minutes and lasts 30, so the test can move the clock through before, during and
    // after.
    Meeting m = meeting(QStringLiteral("m"), QStringLiteral("Sync"), 30, 30);
    m.location = QStringLiteral("1 Market St, San Francisco, CA");
    auto s = state(m);
    auto *row = new AgendaRow(s, false, {}, rig.services());
    Shown shown(row);
    auto *join = qobject_cast<JoinButton *>(row->trailing());
    ASSERT_NE(join, nullptr) << "upcoming with a link: a join button";
    EXPECT_EQ(join->side(), 20);
    EXPECT_EQ(row->rowOpacity(), 1.0);

    // Only the clock changes, to one minute after the start. The row has to replace its trailing
    // control from the new state alone, without being built again.
    s.now = m.start.addSecs(60);
    row->setState(s);
    auto *nowText = qobject_cast<ClampedText *>(row->trailing());
    ASSERT_NE(nowText, nullptr);
    EXPECT_EQ(nowText->text(), QStringLiteral("Now"));

    // Exactly the end time. The end does not belong to the meeting any more, so the row already
    // counts as ended at this moment.
    s.now = m.end;
    row->setState(s);
    EXPECT_EQ(row->trailing(), nullptr) << "ended: neither join nor Now";
    EXPECT_EQ(row->rowOpacity(), 0.5);
    EXPECT_EQ(row->preview(), nullptr) << "ended without a note state: no preview";
    EXPECT_EQ(qobject_cast<PlaceLink *>(row->placeRow())->warning(), nullptr);

    // Dropped so that the next check sees only what hovering adds.
    rig.prefetched.clear();
    hover(row);
    EXPECT_EQ(rig.prefetched, QStringList{QStringLiteral("1 Market St, San Francisco, CA")}) << "hovering resolves the place";
    ASSERT_NE(row->trailing(), nullptr);
    // Collects the names a screen reader would say, in the order of the children, so an extra join
    // button would show up as an extra entry.
    QStringList helps;
    for (auto *button : row->trailing()->findChildren<QAbstractButton *>())
        helps << button->accessibleName();
    EXPECT_EQ(helps, (QStringList{QStringLiteral("Prep note"), QStringLiteral("Open in Google Maps: 1 Market St, San Francisco, CA")}))
        << "no join button once ended";
    // Clicks the map button inside the hover controls. The recorded place is the bare address,
    // without the label in front of it.
    find<QAbstractButton>(row->trailing(), [](QAbstractButton *b) { return b->accessibleName().startsWith(QStringLiteral("Open in")); })
        ->click();
    EXPECT_EQ(rig.maps, QStringList{QStringLiteral("1 Market St, San Francisco, CA")});
    unhover(row);
    EXPECT_EQ(row->trailing(), nullptr);

    // Opening overrides the dimming of 0.5 although the meeting is still over.
    row->setExpanded(true);
    EXPECT_EQ(row->rowOpacity(), 1.0) << "an open ended row is drawn in full";
}

TEST_F(MeetingViews, AClickAnywhereOnTheMainLineTogglesButButtonsDoTheirOwnThing)
{
    Rig rig;
    QList<bool> generated;
    MeetingExpansion expansion;
    expansion.onGenerate = [&](bool force) { generated << force; };
    auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), 30));
    auto *row = new AgendaRow(s, false, expansion, rig.services());
    Shown shown(row);
    // The click below is sent to the line itself at 60 from its right end, so the line and not one
    // of its children has to handle it.
    QWidget *line = row->mainLine();
    // The empty space between the title and the join button.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 60, 6));
    QApplication::processEvents();
    EXPECT_TRUE(row->isExpanded());
    // Opening by a click on the line asks for a note in the same way as the prep button does:
    // once, and without force.
    EXPECT_EQ(generated, QList<bool>{false});

    // Looked up afresh, because the trailing controls of an open row are the hover buttons and the
    // join button sits among them.
    auto *join = find<JoinButton>(row, [](JoinButton *) { return true; });
    ASSERT_NE(join, nullptr) << "open rows show the hover buttons";
    QTest::mouseClick(join, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(row->isExpanded()) << "the join button does not toggle";
    // The click does its own work exactly once while the row stays open, so it has not been passed
    // on to the line underneath.
    EXPECT_EQ(rig.browser->opened.size(), 1);

    // Keyboard: Tab reaches the line, Space toggles.
    row->mainLine()->setFocus();
    QTest::keyClick(row->mainLine(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_FALSE(row->isExpanded());

    Meeting noLink = s.meeting;
    noLink.joinURL.reset();
    // Never shown, so it has no owner and is deleted below. join() reports through its result
    // whether a link was opened.
    auto *other = new AgendaRow(state(noLink), false, {}, rig.services());
    EXPECT_FALSE(other->join()) << "the Join action does nothing without a link";
    // Still the one link from the click above, as both rows share the same recorder.
    EXPECT_EQ(rig.browser->opened.size(), 1);
    delete other;
}

TEST_F(MeetingViews, TheRowOffersPrepNoteAndJoinToAssistiveTechnology)
{
    Rig rig;
    QList<bool> generated;
    MeetingExpansion expansion;
    expansion.onGenerate = [&](bool force) { generated << force; };
    auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), 30));
    auto *row = new AgendaRow(s, false, expansion, rig.services());
    Shown shown(row);

    // Qt keeps and frees this interface together with the widget, so the test must not delete it.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Sync"));
    QAccessibleActionInterface *actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Asks whether the names are contained, since a row may offer further actions of its own.
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Prep note")));
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Join")));

    // "Prep note" is the prep button: it opens the card and asks for a note, then closes it.
    actions->doAction(QStringLiteral("Prep note"));
    EXPECT_TRUE(row->isExpanded());
    EXPECT_EQ(generated, QList<bool>{false});
    actions->doAction(QStringLiteral("Prep note"));
    EXPECT_FALSE(row->isExpanded());
    // Still one after opening and closing, so the closing call did not ask again.
    EXPECT_EQ(generated.size(), 1);

    // "Join" opens the link through the web-only opener, once, without toggling.
    actions->doAction(QStringLiteral("Join"));
    ASSERT_EQ(rig.browser->opened.size(), 1);
    EXPECT_EQ(rig.browser->opened[0], *s.meeting.joinURL);
    EXPECT_FALSE(row->isExpanded());

    struct Case {
        const char *name;
        std::optional<QUrl> link;
    };
    // Both cases use the recorder that already holds one link. A count that stays at one shows
    // that neither a missing link nor a refused scheme reaches the browser.
    for (const Case &c : {Case{"no link", std::nullopt}, Case{"file link", QUrl(QStringLiteral("file:///etc/passwd"))}}) {
        Meeting other = s.meeting;
        other.joinURL = c.link;
        auto *quiet = new AgendaRow(state(other), false, {}, rig.services());
        QAccessible::queryAccessibleInterface(quiet)->actionInterface()->doAction(QStringLiteral("Join"));
        EXPECT_EQ(rig.browser->opened.size(), 1) << c.name << ": Join opens nothing";
        delete quiet;
    }
}

TEST_F(MeetingViews, TheNoteCardUnfoldsOnlyWhenShownAndNeverUnderReducedMotion)
{
    MeetingExpansion expansion;
    // The label's minimum height of 60 is the measure for the folded state below: a container
    // limited to less than 60 cannot be showing the card in full.
    expansion.makeNoteCard = [](const MeetingViewState &) {
        auto *card = new QLabel(QStringLiteral("Note\nsecond line\nthird line"));
        card->setMinimumHeight(60);
        return card;
    };
    const auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), 30));
    struct Case {
        bool reduced;
        bool shown;
        bool moves;
    };
    // Movement needs both a visible row and the normal motion setting. The row that is not shown
    // runs with normal motion, so there the missing window is the only reason for it to stay
    // still.
    for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "reduced " << c.reduced << ", shown " << c.shown);
        Theme::shared().setReduceMotion(c.reduced);
        auto *row = new AgendaRow(s, false, expansion, MeetingFixtures::inertServices());
        // Exactly one of these two is filled and owns the row. The second is a parent that never
        // appears on screen.
        std::unique_ptr<Shown> shown;
        std::unique_ptr<QWidget> owner;
        if (c.shown) {
            shown = std::make_unique<Shown>(row);
        } else {
            owner = std::make_unique<QWidget>();
            row->setParent(owner.get());
        }

        row->togglePrep();
        ASSERT_NE(row->noteCard(), nullptr) << "the card is there at once";
        EXPECT_EQ(row->isCardMoving(), c.moves);
        // The card sits in a container whose maximum height is what moves. QWIDGETSIZE_MAX is Qt's
        // value for no limit, so it means fully open and free to grow with its content.
        if (!c.moves)
            EXPECT_EQ(row->noteCard()->parentWidget()->maximumHeight(), QWIDGETSIZE_MAX) << "open in full at once";
        else
            EXPECT_LT(row->noteCard()->parentWidget()->maximumHeight(), 60) << "starts folded";
        // Runs the event loop until the motion is over, for two seconds at most. Where nothing
        // moves it returns straight away.
        EXPECT_TRUE(QTest::qWaitFor([row] { return !row->isCardMoving(); }, 2000));
        EXPECT_EQ(row->noteCard()->parentWidget()->maximumHeight(), QWIDGETSIZE_MAX);

        row->togglePrep();
        EXPECT_FALSE(row->isExpanded());
        EXPECT_EQ(row->isCardMoving(), c.moves);
        // While folding, the card is still needed for drawing, so the row is already closed
        // although noteCard() is not yet null. Without motion both change together.
        EXPECT_EQ(row->noteCard() != nullptr, c.moves) << "a folding card stays until it is gone";
        EXPECT_TRUE(QTest::qWaitFor([row] { return !row->isCardMoving(); }, 2000));
        EXPECT_EQ(row->noteCard(), nullptr);
        // Only the shown case moves, so the window used below exists. The row is closed at this
        // point, and the next toggle opens it once more.
        if (c.moves) {
            // Hiding the row mid-fold ends the motion where it was going.
            row->togglePrep();
            ASSERT_TRUE(row->isCardMoving());
            shown->window->hide();
            EXPECT_FALSE(row->isCardMoving());
            // The interrupted motion was an opening one, so the container ends without a limit
            // instead of stuck at a height in between.
            EXPECT_EQ(row->noteCard()->parentWidget()->maximumHeight(), QWIDGETSIZE_MAX);
        }
    }

    // The hero card's note moves the same way.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(testing::Message() << "hero card, reduced " << reduced);
        // Set before the card is built and toggled, so the whole opening and closing runs under
        // one setting.
        Theme::shared().setReduceMotion(reduced);
        auto *card = new HeroCard(s, false, false, expansion, MeetingFixtures::inertServices());
        Shown shown(card);
        card->togglePrep();
        ASSERT_NE(card->noteCard(), nullptr);
        EXPECT_EQ(card->isCardMoving(), !reduced);
        EXPECT_TRUE(QTest::qWaitFor([card] { return !card->isCardMoving(); }, 2000));
        card->togglePrep();
        EXPECT_EQ(card->noteCard() != nullptr, !reduced);
        EXPECT_TRUE(QTest::qWaitFor([card] { return !card->isCardMoving(); }, 2000));
        EXPECT_EQ(card->noteCard(), nullptr);
    }
}

TEST_F(MeetingViews, PrepPreviewRetriesOnRetryAndOpensOnTheNote)
{
    const Meeting m = meeting(QStringLiteral("m"), QStringLiteral("Sync"), 30);
    int opens = 0;
    int retries = 0;
    // The flag before the callbacks chooses the compact form. The first callback opens the note
    // and the second retries, and separate counters show that one click does not trigger both.
    PrepPreview failed(m, PrepState::failed(QStringLiteral("HTTP 500")), std::nullopt, false, [&] { ++opens; }, [&] { ++retries; });
    ASSERT_NE(failed.retryButton(), nullptr);
    failed.retryButton()->click();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(opens, 0);

    PrepNote n;
    n.text = QStringLiteral("generated");
    // The same finished note in both forms, so the different inset comes from the compact flag
    // alone. Neither preview needs a window, as only its properties and a button click are used.
    PrepPreview full(m, PrepState::ready(n), std::nullopt, false, [&] { ++opens; }, {});
    PrepPreview compact(m, PrepState::ready(n), std::nullopt, true, [&] { ++opens; }, {});
    EXPECT_EQ(full.inset(), 12);
    EXPECT_EQ(compact.inset(), 0);
    full.openButton()->click();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(full.openButton()->toolTip(), QStringLiteral("Read prep note"));

    // Switched on before the preview exists, so it has to start out still instead of being stopped
    // later.
    Theme::shared().setReduceMotion(true);
    auto *loading = new PrepPreview(m, PrepState::loading(), std::nullopt, false, {}, {});
    Shown shown(loading);
    EXPECT_FALSE(loading->isPulsing()) << "reduced motion: the line stays still";
    EXPECT_EQ(loading->statusOpacity(), 1.0);
    Theme::shared().setReduceMotion(false);
    // The visible preview follows the setting at once, without a new state or a new widget.
    EXPECT_TRUE(loading->isPulsing());
    shown.window->hide();
    EXPECT_FALSE(loading->isPulsing()) << "no animation while hidden";
}

TEST_F(MeetingViews, EmptySceneRestsUnderReducedMotion)
{
    Theme::shared().setReduceMotion(true);
    // Any scene would do for this, but at() requires that the list has a second one.
    auto *view = new EmptySceneView(EmptyScene::free().at(1));
    Shown shown(view, 120);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->phase(), 0.0);
    // Changing the setting while the view is shown starts the animation, and hiding the window
    // stops it, so both conditions are needed for it to run.
    Theme::shared().setReduceMotion(false);
    EXPECT_TRUE(view->isAnimating());
    shown.window->hide();
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(MeetingViews, LinksLogTheirHostAndShowTheArrowOnlyUnderThePointer)
{
    Rig rig;
    CapturedLog log;
    // The query carries a token, which must reach the browser but not the log.
    const auto link = LocationLink::from(QStringLiteral("https://wiki.example.com/q3?token=abc"), std::nullopt);
    ASSERT_TRUE(link.has_value());
    auto *view = new LocationLinkView(*link, true, rig.services());
    Shown shown(view);
    EXPECT_EQ(view->button()->symbol(), QStringLiteral("link"));
    EXPECT_EQ(view->button()->accessibleName(), QStringLiteral("Open link"));
    EXPECT_FALSE(view->button()->showsArrow());
    // Measured before the hover. Were the arrow's room added only under the pointer, the button
    // would grow and shift its surroundings.
    const int width = view->button()->sizeHint().width();
    hover(view->button());
    EXPECT_TRUE(view->button()->showsArrow());
    EXPECT_EQ(view->button()->sizeHint().width(), width) << "the arrow keeps its room";
    QTest::mouseClick(view->button(), Qt::LeftButton);
    // The full address including the query is opened; only the log is limited to the host.
    EXPECT_EQ(rig.browser->opened, QList<QUrl>{link->url});
    log.flushed();
    const auto opened = log.withEvent(QStringLiteral("location_link.opened"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].fields->value(QStringLiteral("host")), QStringLiteral("wiki.example.com"));
    EXPECT_FALSE(QString::fromUtf8(opened[0].toJSON()).contains(QStringLiteral("token")));

    // The trip takes 45 minutes and 20 are available, so the tooltip has to say 45 - 20 = 25
    // minutes late.
    auto *place = new PlaceLink(QStringLiteral("1 Market St"), TravelWarning{QStringLiteral("Review"), 45, 20, true}, false,
                                rig.services());
    Shown placeShown(place);
    ASSERT_NE(place->warning(), nullptr);
    EXPECT_EQ(place->warning()->toolTip(),
              QStringLiteral("Leaving “Review” when it ends, you'd arrive about 25 min late (by car, estimated from distance)."));
    EXPECT_EQ(place->button()->toolTip(), QStringLiteral("Open in Google Maps"));
    // A place goes to the map callback as text, not to the browser as a link, so it is recorded in
    // the Rig's list of maps.
    QTest::mouseClick(place->button(), Qt::LeftButton);
    EXPECT_EQ(rig.maps, QStringList{QStringLiteral("1 Market St")});
}

TEST_F(MeetingViews, FreeTimeRowTextsForAnHourAndAnHourAndAHalf)
{
    const QDateTime start = MeetingFixtures::now();
    // 3600 seconds are 60 minutes exactly, and the minutes are then left out instead of being
    // written as zero.
    FreeTimeRow hour(start, start.addSecs(3600));
    // 5430 seconds are 90.5 minutes. The half minute counts up to 91, which gives 1 hr 31 min.
    FreeTimeRow more(start, start.addSecs(5430));
    EXPECT_EQ(hour.pillTexts().value(2), QStringLiteral("1 hr"));
    EXPECT_EQ(more.pillTexts().value(2), QStringLiteral("1 hr 31 min"));
    EXPECT_EQ(hour.pillTexts().value(0), QStringLiteral("Free"));
    EXPECT_TRUE(hour.pillTexts().value(4).startsWith(QStringLiteral("until ")));
}

// ---- Pixel probes on rendered views ----

namespace {
// The picture outlives the widgets it was made from, so the position of the view inside it is
// stored along with it.
struct Rendered {
    QImage image;
    QPoint origin;
    qreal scale;
    // Takes a point in the view's own logical coordinates. With an origin of (10, 20) and a scale
    // of 2, the point (0.5, 60) becomes (21, 160). pixelColor counts real pixels and pays no
    // attention to the image's pixel ratio, hence the multiplication.
    QColor at(QPointF point) const
    {
        const QPointF device = (QPointF(origin) + point) * scale;
        return image.pixelColor(int(std::floor(device.x())), int(std::floor(device.y())));
    }
};

// Builds the view through the stage, paints it at the given scale and returns the picture. The
// widgets are gone once it returns, so anything about their geometry has to be copied out in
// inspect.
template <typename Make>
Rendered render(Make make, Theme::Scheme scheme, qreal scale, int width = 360,
                const std::function<void(QWidget *made)> &inspect = {})
{
    // Comes before the view is made, so the view is built under this scheme. It stays set
    // afterwards, and the callers rely on that when they ask the theme for the expected colours.
    Theme::shared().setScheme(scheme);
    QWidget *made = nullptr;
    // The factory also remembers the widget it made, because the stage gives back only the outer
    // widget.
    ViewCatalogue::View view{QStringLiteral("probe"), [&] { return made = make(); }, width};
    std::unique_ptr<QWidget> stage(ScreenshotRenderer::stage(view));
    // Holds scale times as many pixels in each direction. The pixel ratio set next lets the stage
    // go on painting in logical units.
    QImage image(stage->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage has undefined content, so whatever the stage leaves unpainted would otherwise
    // be random.
    image.fill(Qt::transparent);
    stage->render(&image);
    if (inspect)
        inspect(made);
    return {image, made->mapTo(stage.get(), QPoint(0, 0)), scale};
}

// `top` (with its own alpha) at a further `alpha` over an opaque `bottom`.
QColor over(QColor top, qreal alpha, const QColor &bottom)
{
    // The colour's own alpha multiplies the given one. A colour with alpha 0.5 at a further 0.2
    // covers 0.1, and the remaining 0.9 comes from the bottom. The result is opaque.
    alpha *= top.alphaF();
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha), top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    // The largest difference in a single channel decides, so a clear shift in one is not averaged
    // away by the other two. Alpha is not compared.
    const int d = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue())});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

struct Combination {
    Theme::Scheme scheme;
    qreal scale;
};
// Each scheme at single and double scale, since a colour or an edge can be right in one
// combination and wrong in another.
const Combination combinations[] = {{Theme::Scheme::light, 1}, {Theme::Scheme::light, 2}, {Theme::Scheme::dark, 1}, {Theme::Scheme::dark, 2}};
} // namespace

TEST_F(MeetingViews, HeroCardIsTintedGreenWhileLiveAndInTheAccentWhenNext)
{
    for (const auto &c : combinations) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << "@" << c.scale);
        for (bool live : {true, false}) {
            const auto picture = render(
                [&] {
                    // Five minutes after the start or twenty before it, so the times agree with
                    // the live flag passed to the card.
                    auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), live ? -5 : 20));
                    return new HeroCard(s, live, false, {}, MeetingFixtures::inertServices());
                },
                c.scheme, c.scale);
            // Read after rendering, when the theme already has the scheme of this round; read
            // earlier, it would give the colours of the previous one.
            const QColor window = Theme::shared().color(Theme::Color::windowBackground);
            // On the border the tint is laid on twice: the fill leaves 0.91 of the window colour
            // and the border 0.82 of that, about 0.75, so roughly a quarter of the edge colour is
            // tint.
            const QColor tint = Theme::shared().color(live ? Theme::Color::green : Theme::Color::accent);
            // Inside the card, left of the content: the fill at 0.09.
            EXPECT_TRUE(near(picture.at({6, 60}), over(tint, 0.09, window))) << (live ? "live" : "next");
            // On its left edge: the border at 0.18 over the fill.
            EXPECT_TRUE(near(picture.at({0.5, 60}), over(tint, 0.18, over(tint, 0.09, window)), 12)) << (live ? "live" : "next");
        }
    }
}

TEST_F(MeetingViews, AnEndedRowIsDrawnAtHalfOpacity)
{
    for (const auto &c : combinations) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << "@" << c.scale);
        for (bool ended : {false, true}) {
            QPointF centre;
            const auto picture = render(
                [&] {
                    // Each meeting lasts 30 minutes. A start 90 minutes ago means it ended an hour
                    // ago, and a start 10 minutes ago leaves 20 to go.
                    auto s = state(meeting(QStringLiteral("m"), QStringLiteral("Sync"), ended ? -90 : -10, 30));
                    s.meeting.attendees.resize(1);
                    return new AgendaRow(s, false, {}, MeetingFixtures::inertServices());
                },
                c.scheme, c.scale, 360, [&](QWidget *made) {
                    // The cast is sound because the factory just above makes an AgendaRow.
                    const QWidget *dot = static_cast<AgendaRow *>(made)->marker();
                    // The ascent is the distance from the top of the text to its baseline, so the
                    // sample lies 3 above the baseline of the title font and halfway across the
                    // marker.
                    centre = QPointF(dot->mapTo(made, QPoint(0, 0)))
                        + QPointF(dot->width() / 2.0, QFontMetricsF(Theme::font(13, QFont::Medium)).ascent() - 3);
                });
            const QColor window = Theme::shared().color(Theme::Color::windowBackground);
            // The marker of an ended row is drawn at 0.4 and the whole row at 0.5, which together
            // cover 0.2. A live row is opaque, so its marker has the plain green.
            const QColor expected = ended
                ? over(Theme::shared().color(Theme::Color::secondaryLabel), 0.4 * 0.5, window)
                : Theme::shared().color(Theme::Color::green);
            EXPECT_TRUE(near(picture.at(centre), expected, 10)) << (ended ? "ended" : "live");
        }
    }
}

TEST_F(MeetingViews, ANarrowFreeTimePillNeverEndsInABareSeparator)
{
    // From a row that shows everything down to its narrowest: a "·" is drawn only with some of the text after it, and no text is cut
    // down to a lone "…".
    const QString dot = FreeTimeRowContent::separator();
    // Half an hour and 90.5 minutes, so both a short and a long duration text go through the
    // narrowing.
    for (const qint64 seconds : {qint64(1800), qint64(5430)}) {
        auto *row = new FreeTimeRow(MeetingFixtures::now(), MeetingFixtures::now().addSecs(seconds));
        Shown shown(row, 360);
        const QStringList all = row->pillTexts();
        // At 360 nothing is left out. This makes the full list a valid reference for the narrower
        // widths.
        EXPECT_EQ(row->pill()->shownTexts(), all);
        QSet<int> counts;
        // Goes down pixel by pixel, as a bare separator might appear at a single width and slip
        // through larger steps.
        for (int width = 360; width >= row->minimumSizeHint().width(); --width) {
            shown.window->setFixedWidth(width);
            QApplication::processEvents();
            const QStringList texts = row->pill()->shownTexts();
            // Stops the test here when nothing is shown, because first() and last() need at least
            // one entry.
            ASSERT_FALSE(texts.isEmpty()) << width;
            EXPECT_EQ(texts.first(), all.first()) << width;
            EXPECT_NE(texts.last(), dot) << width << ": " << qPrintable(texts.join(u'|'));
            EXPECT_NE(texts.last(), QStringLiteral("…")) << width;
            // Every text but the last must be whole and in its original place, so texts disappear
            // from the end only.
            for (int i = 0; i + 1 < texts.size(); ++i)
                EXPECT_EQ(texts[i], all[i]) << width; // only the last one is cut
            // The set keeps each number of shown texts once. At least three different numbers are
            // required, so a pill that never dropped a text would not pass.
            counts.insert(texts.size());
        }
        // The widths above pass through the stages of narrowing.
        EXPECT_GE(counts.size(), 3) << seconds;
    }
}

TEST_F(MeetingViews, FreeTimePillHasAFaintFillAndADashedBorder)
{
    for (const auto &c : combinations) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << "@" << c.scale);
        // Filled by the inspect callback while the row still exists, in the row's own coordinates,
        // the same that at() takes.
        QRect pill;
        const auto picture = render(
            [&] { return new FreeTimeRow(MeetingFixtures::now(), MeetingFixtures::now().addSecs(5430)); }, c.scheme, c.scale, 360,
            [&](QWidget *made) { pill = static_cast<FreeTimeRow *>(made)->pillRect(); });
        const QColor window = Theme::shared().color(Theme::Color::windowBackground);
        // Inside the pill, right of the texts: the label colour at 0.025.
        EXPECT_TRUE(near(picture.at(QPointF(pill.right() - 20, pill.center().y())),
                         over(Theme::shared().color(Theme::Color::label), 0.025, window)));
        // The bottom edge alternates dash and gap.
        int dashes = 0;
        // A column counts as a gap when it looks like the window or like the pill's fill, and as a
        // dash otherwise.
        int gaps = 0;
        // Samples 36 neighbouring columns, each in its middle. QRect::bottom() is the last row
        // inside the rectangle, so adding 0.5 hits the middle of that row.
        for (int x = pill.left() + 20; x < pill.left() + 56; ++x) {
            const QColor edge = picture.at(QPointF(x + 0.5, pill.bottom() + 0.5));
            (near(edge, window, 6) || near(edge, over(Theme::shared().color(Theme::Color::label), 0.025, window), 6) ? gaps : dashes)++;
        }
        // Both counts are needed: a solid border would leave no gaps, and a missing border no
        // dashes.
        EXPECT_GT(dashes, 3);
        EXPECT_GT(gaps, 3);
    }
}

} // namespace MeetingViewsTestCases
