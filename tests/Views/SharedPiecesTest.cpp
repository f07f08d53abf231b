// How the shared pieces behave under the pointer and the keyboard.
#include "testkit/RecordingBrowser.h"

#include "Presentation/Theme.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/CopyButton.h"
#include "Views/Shared/DayNavigator.h"
#include "Views/Shared/DisclosureHeader.h"
#include "Views/Shared/Glyph.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/JoinButton.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/StatusPill.h"
#include "Views/Popover/EarlierToggle.h"
#include "Views/Popover/PopoverScrollArea.h"
#include "Views/Shared/HoverButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace SharedPiecesTestCases {

using namespace QuorvantaTest;

namespace {
// A shown, active window holding one widget, so keys and clicks reach it.
struct Window {
    // Owns the window and, through Qt's parent and child links, everything inside it. The tests
    // pass in a widget made with new and don't delete it: it dies with this struct at the end of
    // the scope. A widget on the stack must not be passed in, because the window would try to
    // delete it too.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    explicit Window(QWidget *content)
    {
        // Built on the window, the layout belongs to it, and addWidget makes the content a child
        // of the window. That hand-over is what gives the window ownership of the content.
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(content);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // Shortcuts and focus need an active window, and activation may arrive later from the
        // platform, so this waits for it. It is an EXPECT because ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

Attendee attendee(const QString &name, const QString &email)
{
    Attendee a;
    a.name = name;
    a.email = email;
    return a;
}
} // namespace

TEST(DisclosureHeader, AClickAnywhereAsksOnceAndNeverTogglesByItself)
{
    // The callback holds this counter by reference, so it is declared before the window and
    // outlives the header.
    int toggles = 0;
    auto *trailing = new QLabel(QStringLiteral("3 mails"));
    auto *header = new DisclosureHeader(QStringLiteral("Sources"), 0, false, [&] { ++toggles; }, trailing);
    Window window(header);
    // At a known width of 320, x = 200 falls in the gap between the title and the trailing label.
    // Processing events lets the layout settle before the click is aimed.
    header->setFixedWidth(320);
    QApplication::processEvents();
    EXPECT_EQ(header->toolTip(), QStringLiteral("Expand"));

    // The empty space between the count badge and the trailing view.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(200, header->height() / 2));
    EXPECT_EQ(toggles, 1);
    // The header only reports the click. Its owner decides and calls setExpanded, so the state is
    // still the old one here.
    EXPECT_FALSE(header->isExpanded());
    // The trailing view belongs to the header's click.
    QTest::mouseClick(trailing, Qt::LeftButton, {}, trailing->rect().center());
    // The click was sent to the label itself, so the count rises only if the click travels on to
    // the header around it.
    EXPECT_EQ(toggles, 2);
    // The keyboard.
    header->setFocus(Qt::TabFocusReason);
    QTest::keyClick(header, Qt::Key_Space);
    EXPECT_EQ(toggles, 3);

    header->setExpanded(true);
    EXPECT_EQ(header->toolTip(), QStringLiteral("Collapse"));
    // No events run between setExpanded and this check, so the chevron has to be at its full
    // quarter turn at once, without an animation.
    EXPECT_DOUBLE_EQ(header->chevronDegrees(), 90);
    EXPECT_GE(header->height(), 28);
}

// What a screen reader hears of the headers that fold a section ("Sources",
// "People", "Earlier"): a button, expandable, either expanded or collapsed as
// the owner set it, and the Press action does what a click does.
TEST(DisclosureAccessible, HeadersSayWhetherTheirSectionIsOpenAndAPressTogglesIt)
{
    // One row for each header under test. The three classes name their setter differently
    // (setExpanded, turnTo, setOpen), so setOpen hides that behind one signature. Its static_cast
    // holds because each row's setOpen is given only the button built by the same row's make.
    struct Case {
        const char *name;
        std::function<QAbstractButton *(int &presses)> make;
        std::function<void(QAbstractButton *, bool)> setOpen;
        QString spoken;
    };
    const std::vector<Case> cases{
        {"Sources header",
         [](int &presses) { return new DisclosureHeader(QStringLiteral("Sources"), 3, false, [&presses] { ++presses; }); },
         [](QAbstractButton *b, bool open) { static_cast<DisclosureHeader *>(b)->setExpanded(open); }, "Sources"},
        {"People header, turned with the spring",
         [](int &presses) { return new DisclosureHeader(QStringLiteral("People"), 2, false, [&presses] { ++presses; }); },
         [](QAbstractButton *b, bool open) { static_cast<DisclosureHeader *>(b)->turnTo(open); }, "People"},
        {"Earlier",
         [](int &presses) {
             // This toggle takes no callback, so its clicked signal feeds the counter. The
             // connection ends with the toggle, which is destroyed before the counter it refers
             // to.
             auto *toggle = new EarlierToggle;
             toggle->setCount(2);
             QObject::connect(toggle, &QAbstractButton::clicked, [&presses] { ++presses; });
             return toggle;
         },
         [](QAbstractButton *b, bool open) { static_cast<EarlierToggle *>(b)->setOpen(open); }, "Earlier, 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from zero for each case, and stands before the window so that the button goes
        // first at the end of the loop body.
        int presses = 0;
        QAbstractButton *button = c.make(presses);
        Window window(button);
        // Qt keeps and owns this interface, so it is not deleted here. It is valid only as long as
        // the button lives.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        // The two section headers were given counts of 3 and 2 but speak only their title, while
        // the Earlier toggle includes its count in the name.
        EXPECT_EQ(iface->text(QAccessible::Name), c.spoken);
        EXPECT_TRUE(iface->state().expandable);
        // Expanded and collapsed are separate flags, so both are checked each time: a header that
        // set neither would not tell a listener which state it is in.
        EXPECT_TRUE(iface->state().collapsed);
        EXPECT_FALSE(iface->state().expanded);

        // The Press action is a click: the owner hears it and opens the section.
        QAccessibleActionInterface *actions = iface->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(presses, 1);
        EXPECT_TRUE(iface->state().collapsed) << "the header opened by itself";

        c.setOpen(button, true);
        // state() is asked afresh and straight after the setter. For the header that turns with a
        // spring, this means the new state is announced when the turn begins, not when it ends.
        EXPECT_TRUE(iface->state().expanded);
        EXPECT_FALSE(iface->state().collapsed);
        c.setOpen(button, false);
        EXPECT_TRUE(iface->state().collapsed);
        EXPECT_FALSE(iface->state().expanded);
    }
}

TEST(DayNavigator, ButtonsAndKeysStepTodayOnlyAwayFromToday)
{
    QList<int> steps;
    int todays = 0;
    // The first callback receives a step relative to the day shown, -1 or 1, not a new offset. The
    // navigator starts at offset 0, which is today.
    auto *navigator = new DayNavigator(0, true, [&](int d) { steps.append(d); }, [&] { ++todays; });
    Window window(navigator);

    // On today the button is disabled but stays visible. The click and the T key that follow must
    // both be ignored, so the count stays at zero.
    EXPECT_FALSE(navigator->todayButton()->isEnabled());
    EXPECT_TRUE(navigator->todayButton()->isVisible());
    QTest::mouseClick(navigator->todayButton(), Qt::LeftButton);
    QTest::keyClick(window.window.get(), Qt::Key_T);
    EXPECT_EQ(todays, 0);

    QTest::mouseClick(navigator->previousButton(), Qt::LeftButton);
    QTest::mouseClick(navigator->nextButton(), Qt::LeftButton);
    // Keys are sent to the window rather than to the navigator, so they must work without the
    // navigator holding the focus.
    QTest::keyClick(window.window.get(), Qt::Key_Left);
    QTest::keyClick(window.window.get(), Qt::Key_Right);
    EXPECT_EQ(steps, (QList<int>{-1, 1, -1, 1}));

    // T does not bring the offset back to 0 by itself; that is up to the owner. The button is
    // therefore still enabled for the click after it, and the two together give a count of 2.
    navigator->setOffset(2);
    QTest::keyClick(window.window.get(), Qt::Key_T);
    QTest::mouseClick(navigator->todayButton(), Qt::LeftButton);
    EXPECT_EQ(todays, 2);

    // With the shortcuts off the keys do nothing; the pointer still works.
    navigator->setShortcutsEnabled(false);
    // Emptied so that the list shows only what happens with the shortcuts off: the Left key adds
    // nothing and the click on the next button adds 1.
    steps.clear();
    QTest::keyClick(window.window.get(), Qt::Key_Left);
    QTest::keyClick(window.window.get(), Qt::Key_T);
    QTest::mouseClick(navigator->nextButton(), Qt::LeftButton);
    EXPECT_EQ(steps, QList<int>{1});
    EXPECT_EQ(todays, 2);
    // The tooltips keep naming the keys even while the shortcuts are off.
    EXPECT_EQ(navigator->previousButton()->toolTip(), QStringLiteral("Previous day (←)"));
    EXPECT_EQ(navigator->todayButton()->toolTip(), QStringLiteral("Back to today (T)"));
}

TEST(CopyButton, CopiesTheTextOfTheMomentAndConfirmsForOneAndAHalfSeconds)
{
    QString text = QStringLiteral("first");
    // The button takes a function instead of a string and calls it on the click, so a text changed
    // after the button was built is the one copied.
    auto *button = new CopyButton([&] { return text; }, 24);
    Window window(button);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Copy"));
    text = QStringLiteral("changed after drawing");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("changed after drawing"));
    EXPECT_EQ(button->systemName(), QStringLiteral("checkmark"));
    EXPECT_EQ(button->help(), QStringLiteral("Copied"));
    // Polls until the icon is back instead of sleeping for a fixed time. The limit of 3000 ms is
    // twice the one and a half seconds expected, which leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(button->systemName(), QStringLiteral("doc.on.doc"), 3000);
    EXPECT_EQ(button->help(), QStringLiteral("Copy"));
}

TEST(JoinButton, NamesTheServiceAndOpensTheLinkInTheBrowser)
{
    // The button opens its link through the browser it is handed, so the test can read the opened
    // addresses back from this object.
    auto browser = std::make_shared<RecordingBrowser>();
    const QUrl zoom(QStringLiteral("https://example.zoom.us/j/42"));
    auto *button = new JoinButton(zoom, 24, browser);
    Window window(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Join Zoom"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Join Zoom"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(browser->opened, QList<QUrl>{zoom});

    // A host that matches no known service gets the general wording. This button can live on the
    // stack because it is not put into a window.
    JoinButton other(QUrl(QStringLiteral("https://video.example.net/room")), 24, browser);
    EXPECT_EQ(other.toolTip(), QStringLiteral("Join Video call"));
}

TEST(IconButton, TheCircleIsTheHitAreaAndHoverFollowsThePointer)
{
    int clicks = 0;
    auto *button = new IconButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), 24, [&] { ++clicks; });
    Window window(button);
    EXPECT_EQ(button->sizeHint(), QSize(24, 24));
    // The circle has its centre at (12, 12) and a radius of 12. The point (1, 1) is about 15.6
    // away from the centre, so it is inside the square widget but outside the circle.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1)); // a corner, outside the circle
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(clicks, 1);

    // Enter and leave are sent by hand, so the result does not depend on where the real pointer
    // is. sendEvent delivers at once and does not take ownership, so events on the stack are fine.
    QEnterEvent enter(QPointF(12, 12), QPointF(12, 12), QPointF(12, 12));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->isHovering());
}

TEST(HoverButton, ARowScrolledFromUnderARestingPointerLosesItsHover)
{
    // Rows 40 high in a popup scroll area 100 high.
    class Row final : public HoverButton {
    public:
        Row() { setFixedHeight(40); }

    protected:
        void paintEvent(QPaintEvent *) override {}
    };
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // Without margins or spacing, row i covers 40i to 40i + 40 in the content, and ten rows make
    // 400. The scroll value used below relies on this.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::vector<Row *> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(new Row);
        column->addWidget(rows.back());
    }
    auto *area = new PopoverScrollArea(content);
    area->setFixedSize(200, 100);
    Window window(area);
    QTest::mouseMove(rows[0], QPoint(20, 20));
    // This must hold before going on: if the row had never been hovered, the checks after the
    // scroll would pass without proving anything.
    ASSERT_TRUE(rows[0]->isHovering());

    // The wheel scrolls the first row away; the pointer has not moved.
    area->verticalScrollBar()->setValue(120);
    // At a scroll value of 120 the first visible row is the fourth, so the first one, covering 0
    // to 40, is out of sight. No mouse event follows the scroll, so the hover has to be cleared by
    // the scroll itself.
    EXPECT_FALSE(rows[0]->isHovering());
    // This is Qt's own record of the pointer, kept apart from isHovering, and it has to be cleared
    // as well.
    EXPECT_FALSE(rows[0]->underMouse());
}

TEST(PillButton, OnlyABrandedServiceReplacesTheIcon)
{
    // Having no provider and having the provider "other" are different inputs, but both keep the
    // plain icon.
    struct Case {
        std::optional<MeetingProvider> provider;
        bool badge;
    };
    const Case cases[] = {{MeetingProvider::googleMeet, true}, {MeetingProvider::slack, true}, {MeetingProvider::other, false},
                          {std::nullopt, false}};
    for (const auto &c : cases) {
        PillButton pill(QStringLiteral("Join"), QStringLiteral("video.fill"), PillButton::Style::subtle(), c.provider);
        EXPECT_EQ(pill.showsBadge(), c.badge);
        EXPECT_EQ(pill.sizeHint().height(), 28);
        EXPECT_EQ(pill.accessibleName(), QStringLiteral("Join"));
    }
}

TEST(PillButton, AShrinkablePillCutsOnlyTheServiceNameAndKeepsTheVerbInEitherOrder)
{
    const QString service = QStringLiteral("Google Meet");
    struct Case {
        QString title;
        // The part that must survive any cut, including the space between it and the service name.
        QString verb;
    };
    const Case cases[] = {{QStringLiteral("Join Google Meet"), QStringLiteral("Join ")},
                          {QStringLiteral("Google Meet 참여"), QStringLiteral(" 참여")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        PillButton pill(c.title, QStringLiteral("video.fill"), PillButton::Style::subtle(), MeetingProvider::googleMeet);
        // Names the part of the title that may be shortened. The rest of the title stays whole.
        pill.setShrinkable(service);
        const int full = pill.sizeHint().width();
        const int least = pill.minimumSizeHint().width();
        // If the two widths were equal, there would be no narrower width to try and the loop below
        // would be pointless.
        ASSERT_LT(least, full);
        pill.resize(full, pill.sizeHint().height());
        EXPECT_EQ(pill.shownTitle(), c.title);
        // Halfway, where part of the service name may still fit, and the narrowest width the pill
        // asks for.
        for (const int width : {(full + least) / 2, least}) {
            pill.resize(width, pill.sizeHint().height());
            const QString shown = pill.shownTitle();
            EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(c.verb)) << width << ": " << shown.toStdString();
        }
        pill.resize(least, pill.sizeHint().height());
        // At the least width the whole service name becomes a lone ellipsis: "Join Google Meet"
        // turns into "Join …" and "Google Meet 참여" into "… 참여". The title is copied first because
        // replace changes the string it is called on.
        EXPECT_EQ(pill.shownTitle(), QString(c.title).replace(service, QStringLiteral("…")));
        // A screen reader still hears the full title, however much of it is cut on screen.
        EXPECT_EQ(pill.accessibleName(), c.title);
    }
}

TEST(StatusPill, TheRingMovesOnlyWhileShownLiveAndWithMotionWelcome)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    // The start and the current time are the same moment, which gives the text "Now".
    auto *pill = new StatusPill(start, start, true);
    Window window(pill);
    EXPECT_TRUE(pill->isPulsing());
    EXPECT_EQ(pill->text(), QStringLiteral("Now"));
    // The theme is shared by the whole process, so the setting has to be put back before the test
    // ends or later tests would run with reduced motion. The check between is an EXPECT, which
    // carries on to the reset even when it fails.
    Theme::shared().setReduceMotion(true);
    EXPECT_FALSE(pill->isPulsing());
    Theme::shared().setReduceMotion(false);
    EXPECT_TRUE(pill->isPulsing());
    pill->hide();
    EXPECT_FALSE(pill->isPulsing());
    // Shown again first, so that the ring's standing still afterwards comes from the pill no
    // longer being live and not from its being hidden.
    pill->show();
    pill->setLive(false);
    EXPECT_FALSE(pill->isPulsing());
    // 90 seconds before the start is one and a half minutes, which the pill gives as 2.
    pill->setNow(start.addSecs(-90));
    EXPECT_EQ(pill->text(), QStringLiteral("In 2 min"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("In 2 min"));
}

TEST(ClampedText, LineBreaksStartLinesAndTheLimitElidesTheRest)
{
    struct Case {
        const char *name;
        QString text;
        // Zero means no limit.
        int maxLines;
        QStringList lines; // empty: only the count and the ellipsis are checked
        qsizetype count; // -1: more than two, as many as the font needs
        bool truncated;
    };
    const QString longLine = QStringLiteral("Owns the salary bands and wants them agreed before any offer goes out this "
                                            "quarter, with finance in the room");
    // Expected lines are spelled out only for short texts, whose breaks do not depend on the font.
    // A null QString equals an empty one, so it can stand for the blank paragraph.
    const QList<Case> cases = {
        {"fits on one line", QStringLiteral("Short"), 2, {QStringLiteral("Short")}, 1, false},
        {"each paragraph on its own line", QStringLiteral("One\nTwo"), 0,
         {QStringLiteral("One"), QStringLiteral("Two")}, 2, false},
        {"a blank paragraph keeps its line", QStringLiteral("One\n\nTwo"), 0,
         {QStringLiteral("One"), QString(), QStringLiteral("Two")}, 3, false},
        // Cut at a line break, the last line still shows that more follows.
        {"cut at a paragraph", QStringLiteral("One\nTwo\nThree"), 2,
         {QStringLiteral("One"), QStringLiteral("Two Three \u2026")}, 2, true},
        {"long text wraps without a limit", longLine, 0, {}, -1, false},
        {"long text keeps to the limit", longLine, 2, {}, 2, true},
        {"one line at the most", longLine, 1, {}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *text = new ClampedText(c.text, QFont(), Theme::Color::label, c.maxLines);
        Window window(text);
        // Lines are broken for the widget's width, so it is given the same 200 that the height is
        // asked for.
        text->resize(200, text->heightForWidth(200));
        const QStringList lines = text->shownLines();
        if (!c.lines.isEmpty())
            EXPECT_EQ(lines, c.lines);
        if (c.count < 0)
            EXPECT_GT(lines.size(), 2) << qPrintable(lines.join(QLatin1Char('|')));
        else
            EXPECT_EQ(lines.size(), c.count) << qPrintable(lines.join(QLatin1Char('|')));
        EXPECT_EQ(text->isTruncated(), c.truncated);
        if (c.truncated)
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << qPrintable(lines.last());
        // The height asks for exactly the lines shown.
        EXPECT_EQ(text->heightForWidth(200) / (text->fontMetrics().lineSpacing()), qMax<qsizetype>(1, lines.size()));
    }
}

TEST(ClampedText, LiftingTheLimitShowsEverythingAndAsksForMoreHeight)
{
    auto *text = new ClampedText(QStringLiteral("One\nTwo\nThree"), QFont(), Theme::Color::label, 1);
    Window window(text);
    // Measured while the limit is one line, to compare with the height after the limit is lifted.
    const int folded = text->heightForWidth(200);
    text->setMaxLines(0);
    EXPECT_EQ(text->maxLines(), 0);
    EXPECT_GT(text->heightForWidth(200), folded);
    // The widget is resized to the new height before the lines are read, so that all three have
    // room.
    text->resize(200, text->heightForWidth(200));
    EXPECT_EQ(text->shownLines().size(), 3);
    EXPECT_FALSE(text->isTruncated());
}

TEST(MiniSpinner, EitherShapeTurnsOnlyWhileShownAndWithMotionWelcome)
{
    for (const auto shape : {MiniSpinner::Shape::spokes, MiniSpinner::Shape::arc}) {
        SCOPED_TRACE(int(shape));
        auto *spinner = new MiniSpinner(11);
        spinner->setShape(shape);
        // Showing the spinner is enough to start it; there is no separate start call. Each pass
        // destroys its window and spinner before the next shape is tried.
        Window window(spinner);
        EXPECT_TRUE(spinner->isSpinning());
        Theme::shared().setReduceMotion(true);
        EXPECT_FALSE(spinner->isSpinning());
        // Also needed for the next pass: a spinner created while motion is reduced would not turn,
        // and its first check would fail.
        Theme::shared().setReduceMotion(false);
        EXPECT_TRUE(spinner->isSpinning());
        spinner->hide();
        EXPECT_FALSE(spinner->isSpinning());
    }
}

TEST(AvatarStack, DrawsTheFirstFacesWithTheFirstOnTop)
{
    const QList<Attendee> five = {attendee("Ann Lee", "ann@x.com"), attendee("Bo Kim", "bo@x.com"), attendee("Cy", "cy@x.com"),
                                  attendee("Di", "di@x.com"), attendee("Ed", "ed@x.com")};
    AvatarStack stack(five, 3, 20);
    // The stack is not in a window, so no layout sizes it. It gets its preferred size by hand
    // before faces are looked up by position.
    stack.resize(stack.sizeHint());
    EXPECT_EQ(stack.visibleCount(), 3);
    EXPECT_EQ(stack.sizeHint(), QSize(48, 20)); // 20 + 2 × 14
    // Where the first two faces overlap, the first is on top.
    EXPECT_EQ(stack.faceAt(QPointF(17, 10)), 0);
    // The faces cover 0 to 20, 14 to 34 and 28 to 48. So x = 17 lies in the first two and the
    // first wins, 25 lies only in the second, and 47 only in the third.
    EXPECT_EQ(stack.faceAt(QPointF(25, 10)), 1);
    EXPECT_EQ(stack.faceAt(QPointF(47, 10)), 2);
    // Only the faces drawn are named; the fourth and fifth people are left out.
    EXPECT_EQ(stack.accessibleName(), QStringLiteral("Ann Lee, Bo Kim, Cy"));
    EXPECT_EQ(AvatarStack::color(QStringLiteral("ANN@X.COM").toLower()), AvatarStack::color(QStringLiteral("ann@x.com")));
}

TEST(Glyph, TemplateImagesOfTheMarkAndOfSymbols)
{
    const QImage mark = Glyph::templateImage(QStringLiteral("kavri"), 20);
    // The size is given in logical units and the image is drawn at twice that: 20 × 2 = 40 pixels
    // a side.
    EXPECT_EQ(mark.size(), QSize(40, 40));
    EXPECT_DOUBLE_EQ(mark.devicePixelRatio(), 2.0);
    // Coordinates here are image pixels, so (20, 20) is the middle of the 40 by 40 image.
    EXPECT_EQ(mark.pixelColor(20, 20).rgb(), QColor(Qt::black).rgb());
    EXPECT_FALSE(Glyph::templateImage(QStringLiteral("gearshape"), 20).isNull());
    // Names are matched by exact case, and a name that is not found gives a null image, not a
    // substitute, so callers have to check for it.
    EXPECT_TRUE(Glyph::templateImage(QStringLiteral("Kavri"), 20).isNull());
    EXPECT_TRUE(Glyph::templateImage(QStringLiteral("no.such.symbol"), 20).isNull());
    // The mark takes a frame of 1.55 × its size; at 12 that is 18.6, given whole pixels.
    EXPECT_EQ(Glyph(QStringLiteral("kavri"), 12).sizeHint(), QSize(19, 19));
}

} // namespace SharedPiecesTestCases
