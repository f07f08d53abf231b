// The alert panel's card and the controller that stacks the panels.
#include "Views/Alerts/AlertPanelController.h"
#include "Views/Alerts/AlertPanelView.h"
#include "Views/Alerts/AlertWindow.h"

#include "Presentation/Theme.h"

#include "testkit/FakeClock.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QTextLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>

using namespace QuorvantaTest;

namespace {

// In UTC so that the machine's time zone plays no part. The moments in the tests are offsets from
// it.
const QDateTime startAt(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

Meeting meeting(const QString &id = QStringLiteral("evt1"), const QString &title = QStringLiteral("Design review"))
{
    Meeting m;
    m.id = id;
    m.title = title;
    m.start = startAt;
    m.end = startAt.addSecs(1800);
    return m;
}

TEST(AlertPanelView, OffersOnlyTheActionsGiven)
{
    // The first four flags say what is handed to the view, the other three which buttons must
    // appear. They differ in the second row, where an Open note action is given but no prep text.
    struct Case {
        bool join, snooze, prep, openNote;
        bool showsJoin, showsRemind, showsOpenNote;
    };
    const Case cases[] = {
        {true, true, true, true, true, true, true},
        {false, true, false, true, false, true, false}, // no prep: no Open note even when given
        {false, false, false, true, false, false, false}, // nothing applies: only the dismiss button
        {true, false, true, false, true, false, false},
    };
    for (const Case &c : cases) {
        // A default-constructed Action stands for "not offered"; an empty lambda would count as an
        // action and produce a button.
        const auto action = [](bool given) { return given ? AlertPanelView::Action([] {}) : AlertPanelView::Action(); };
        AlertPanelView view(meeting(), c.prep ? std::optional<QString>(QStringLiteral("Ask about Q3")) : std::nullopt,
                            action(c.join), action(c.snooze), action(c.openNote), [] {}, startAt.addSecs(-60));
        EXPECT_EQ(view.joinButton() != nullptr, c.showsJoin);
        EXPECT_EQ(view.remindButton() != nullptr, c.showsRemind);
        EXPECT_EQ(view.openNoteButton() != nullptr, c.showsOpenNote);
        EXPECT_NE(view.dismissButton(), nullptr);
        EXPECT_EQ(view.prepText().isEmpty(), !c.prep);
        EXPECT_EQ(view.width(), 400);
    }
}

TEST(AlertPanelView, FixedMomentKeepsTheCountdownAndColours)
{
    // The clock is an hour past the start while the fixed moment is 400 ms before it. A view that
    // read the clock in spite of the fixed moment would show the meeting as started. With less
    // than a second left the text already says Starting now, but the started state waits for the
    // start itself.
    auto clock = std::make_shared<FakeClock>(startAt.addSecs(3600));
    AlertPanelView before(meeting(), std::nullopt, {}, {}, {}, [] {}, startAt.addMSecs(-400), clock);
    before.show();
    EXPECT_EQ(before.countdownText(), QStringLiteral("Starting now"));
    EXPECT_FALSE(before.showsStarted());

    // Without a fixed moment it follows the clock, and turns red at the start.
    clock->set(startAt.addSecs(-245));
    // 245 seconds are 4 * 60 + 5, hence 4:05. Passing no moment is what makes this view follow the
    // clock.
    AlertPanelView live(meeting(), std::nullopt, {}, {}, {}, [] {}, std::nullopt, clock);
    live.show();
    EXPECT_EQ(live.countdownText(), QStringLiteral("Starts in 4:05"));
    clock->set(startAt);
    // The view need not have updated when set() returns, so the event loop gets up to 3 seconds of
    // real time to let it catch up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.showsStarted(); }, 3000));
    EXPECT_EQ(live.countdownText(), QStringLiteral("Starting now"));
    EXPECT_EQ(before.countdownText(), QStringLiteral("Starting now"));
    EXPECT_FALSE(before.showsStarted());
}

TEST(AlertPanelView, TitleIsCutToTwoLinesAndDetailsFollow)
{
    // Twelve times 19 characters less the trimmed blank makes 227, far more than two lines hold at
    // this width.
    const QString longTitle = QStringLiteral("Quarterly planning ").repeated(12).trimmed();
    Meeting m = meeting(QStringLiteral("long"), longTitle);
    m.isAllDay = true;
    AlertPanelView view(m, std::nullopt, {}, {}, {}, [] {}, startAt);
    EXPECT_TRUE(view.titleText().endsWith(QChar(0x2026))) << view.titleText().toStdString();
    const QFontMetrics metrics(Theme::font(15, QFont::DemiBold));
    // Measures the cut title in 400 - 32 = 368 pixels. The height of 1000 leaves room for extra
    // lines to be counted, and the 2 pixels in the check below allow for rounding.
    const QRect drawn = metrics.boundingRect(QRect(0, 0, 400 - 32, 1000), Qt::TextWordWrap, view.titleText());
    EXPECT_LE(drawn.height(), metrics.lineSpacing() * 2 + 2) << view.titleText().toStdString() << " family " << QFontInfo(Theme::font(15, QFont::DemiBold)).family().toStdString();
    EXPECT_EQ(view.detailsText(), QStringLiteral("All day"));

    // A short title stays whole.
    AlertPanelView shortView(meeting(), std::nullopt, {}, {}, {}, [] {}, startAt);
    EXPECT_EQ(shortView.titleText(), QStringLiteral("Design review"));
}

// The cut text must stay within its lines as the label wraps it, whatever the
// width: the label breaks at word boundaries and measures glyphs slightly
// differently from the cut. Checked in the theme's font and in the one a
// Korean desktop gives it, where the two measures differ most.
TEST(AlertPanelView, CutTextKeepsToItsLinesAtEveryWidth)
{
    // Only the family changes; size and weight stay. Where this family is not installed Qt picks
    // another, so the trace below names the font really used.
    QFont korean = Theme::font(15, QFont::DemiBold);
    korean.setFamily(QStringLiteral("Noto Sans CJK KR"));
    const QStringList titles{QStringLiteral("Quarterly planning ").repeated(12).trimmed(),
                             QStringLiteral("Weekly sync with the platform team about the migration plan and the budget "
                                            "for the next two quarters, plus hiring"),
                             QStringLiteral("분기 계획 회의와 예산 검토 및 다음 분기 채용 계획 논의 ").repeated(4)};
    for (const QFont &font : {Theme::font(15, QFont::DemiBold), korean}) {
        SCOPED_TRACE(QFontInfo(font).family().toStdString());
        // The lines of the label: word wrap, as its drawing lays the text out.
        const auto labelLines = [&font](const QString &text, int width) {
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            int count = 0;
            // The width must be set before the next createLine, because it decides how much text
            // the current line takes. createLine returns an invalid line once the text is used up,
            // so count ends as the number of lines.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++count)
                line.setLineWidth(width);
            layout.endLayout();
            return count;
        };
        for (const QString &title : titles) {
            // Goes pixel by pixel because an overflow may appear at a single width, where a word
            // just fails to fit. With three titles, three line counts and two fonts, the 241
            // widths make 4338 cuts.
            for (int width = 160; width <= 400; ++width) {
                for (const int lines : {1, 2, 6}) {
                    const QString cut = AlertPanelView::fitLines(title, font, width, lines);
                    // An ASSERT ends the test at the first bad width, which keeps one fault from
                    // printing thousands of messages.
                    ASSERT_LE(labelLines(cut, width), lines)
                        << "width " << width << ", " << lines << " lines: " << cut.toStdString();
                }
            }
        }
    }
}

TEST(AlertPanelView, ReturnJoinsAndEscapeDismisses)
{
    int joins = 0, dismissals = 0;
    // Only join and dismiss are given. The view reports through these callbacks and does not close
    // itself, so the click on the dismiss button can still raise the count to 2 after Escape.
    AlertPanelView view(meeting(), std::nullopt, [&] { ++joins; }, {}, {}, [&] { ++dismissals; }, startAt);
    view.show();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(joins, 1);
    EXPECT_EQ(dismissals, 1);
    QTest::mouseClick(view.dismissButton(), Qt::LeftButton, {}, view.dismissButton()->rect().center());
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(view.dismissButton()->accessibleName(), QStringLiteral("Dismiss"));
    EXPECT_EQ(view.dismissButton()->toolTip(), QStringLiteral("Dismiss (Esc)"));
}

// The controller on a fixed 1440-wide screen, with its delayed closes kept for the test to run.
struct PanelRig {
    // Starts 300 seconds before the meeting, which the expected close delay in the timer test
    // depends on.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(startAt.addSecs(-300));
    // Pairs of delay in milliseconds and work, in the order the panels were shown; the tests pick
    // a panel's timer by that index.
    std::vector<std::pair<qint64, std::function<void()>>> scheduled;
    // Declared last and so destroyed first, while the clock and the list that its dependencies
    // refer to still exist.
    std::unique_ptr<AlertPanelController> controller;

    PanelRig()
    {
        AlertPanelController::Dependencies deps;
        deps.clock = clock;
        deps.availableArea = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); };
        // The QObject argument is ignored, so a kept close runs whenever the test calls it, even
        // after its panel was replaced. The lambda captures this, so the rig must not be copied or
        // moved.
        deps.schedule = [this](qint64 delay, QObject *, std::function<void()> work) {
            scheduled.emplace_back(delay, std::move(work));
        };
        controller = std::make_unique<AlertPanelController>(std::move(deps));
    }

    void show(const QString &id, std::optional<QString> prep = std::nullopt)
    {
        controller->show(meeting(id), std::move(prep), {}, {}, {}, [] {});
    }
    // Use this and height() only for a meeting whose panel is open, since the result of panel() is
    // dereferenced directly.
    QPoint at(const QString &id) const { return controller->panel(id)->pos(); }
    int height(const QString &id) const { return controller->panel(id)->height(); }
    // Keeps the order of openMeetings(), which the tests compare with the stacking order from top
    // to bottom.
    QStringList open() const
    {
        QStringList ids;
        for (const Meeting &m : controller->openMeetings())
            ids << m.id;
        return ids;
    }
};

TEST(AlertPanelController, StacksPanelsAndClosesUpTheGap)
{
    PanelRig rig;
    rig.show(QStringLiteral("a"));
    rig.show(QStringLiteral("b"), QStringLiteral("A longer panel with prep text"));
    rig.show(QStringLiteral("c"));
    EXPECT_EQ(rig.open(), (QStringList{"a", "b", "c"}));
    // A panel 400 wide is centred on the 1440-wide screen: (1440 - 400) / 2 = 520. The first sits
    // 12 below the top, and later ones follow 10 below the panel above.
    EXPECT_EQ(rig.at("a"), QPoint(520, 12));
    EXPECT_EQ(rig.at("b"), QPoint(520, 12 + rig.height("a") + 10));
    // Built from the real height of b, because its prep text can make it taller than the others.
    EXPECT_EQ(rig.at("c"), QPoint(520, rig.at("b").y() + rig.height("b") + 10));

    rig.controller->close(QStringLiteral("b"));
    EXPECT_EQ(rig.open(), (QStringList{"a", "c"}));
    // With b gone, c moves up to the place b had, directly below a.
    EXPECT_EQ(rig.at("c"), QPoint(520, 12 + rig.height("a") + 10));
    // Closing or nudging a meeting without a panel changes nothing.
    rig.controller->close(QStringLiteral("b"));
    rig.controller->drawAttention(QStringLiteral("b"));
    EXPECT_EQ(rig.open(), (QStringList{"a", "c"}));
}

TEST(AlertPanelController, ReplacedPanelsTimerClosesNothing)
{
    PanelRig rig;
    rig.show(QStringLiteral("a"));
    rig.show(QStringLiteral("b"));
    AlertWindow *first = rig.controller->panel(QStringLiteral("a"));
    rig.show(QStringLiteral("a")); // a new alert for the same meeting goes to the bottom
    EXPECT_EQ(rig.open(), (QStringList{"b", "a"}));
    EXPECT_NE(rig.controller->panel(QStringLiteral("a")), first);
    // Three shows leave three timers: index 0 for the first panel of a, 1 for b and 2 for the new
    // panel of a. Replacing a panel does not withdraw its timer, so the close has to notice for
    // itself that it is out of date.
    ASSERT_EQ(rig.scheduled.size(), 3u);
    EXPECT_EQ(rig.scheduled[0].first, 900 * 1000); // 5 min before the start: 10 min after it

    // A close that looked only at the meeting id would take down the new panel here, as both
    // panels belong to a.
    rig.scheduled[0].second(); // the replaced panel's timer
    EXPECT_EQ(rig.open(), (QStringList{"b", "a"}));
    rig.scheduled[2].second(); // the new panel's own
    EXPECT_EQ(rig.open(), (QStringList{"b"}));
}

TEST(AlertPanelController, PanelsShowWithoutTakingTheKeyboardUntilClicked)
{
    PanelRig rig;
    rig.show(QStringLiteral("a"));
    AlertWindow *window = rig.controller->panel(QStringLiteral("a"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window->acceptsFocus());
    // The rig passes no join, remind or open-note action, so this click in the middle of the card
    // lands on the panel itself. It alone must make the window accept the keyboard.
    QTest::mouseClick(window->view(), Qt::LeftButton, {}, QPoint(200, 60));
    EXPECT_TRUE(window->acceptsFocus());
    // Checks the native window as well, because acceptsFocus() alone would not show that the flag
    // reached the window system's side.
    EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

} // namespace
