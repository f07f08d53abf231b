// The people and sources sections of a prep note under the pointer and keys.
#include "Views/ActiveWindow.h"
#include "testkit/RecordingBrowser.h"

#include "Views/Shared/ClampedText.h"
#include "Views/Meeting/Prep/PeopleBriefList.h"
#include "Views/Meeting/Prep/PeopleGlimpse.h"
#include "Views/Meeting/Prep/PersonBriefRow.h"
#include "Views/Meeting/Prep/SourceRow.h"
#include "Views/Meeting/Prep/SourcesList.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/DisclosureHeader.h"
#include "Views/Shared/OpacityFade.h"
#include "Presentation/Theme.h"
#include "testkit/AwaitTask.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace QuorvantaTest;

namespace {

// Puts people and sources widgets into a real active window and drives them with clicks, keys and
// accessibility actions. Each section is built from plain data, and the tests then check which
// rows exist, what is folded or open, and what fades. Opening, closing and updating go through the
// list, which keeps the row widgets in step, so tests hold on to row pointers to see whether a row
// was kept or replaced. The Theme is shared by the whole process, so a test that switches reduced
// motion has to switch it back. The widget handed to Shown belongs to its window and is deleted
// with it.
struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    explicit Shown(QWidget *content)
    {
        window->resize(360, 500);
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(content);
        layout->addStretch();
        EXPECT_TRUE(showActive(window.get()));
    }
};

BriefItem person(int i, std::optional<QString> summary = std::nullopt, std::optional<QString> company = std::nullopt)
{
    BriefItem item;
    item.brief.email = QStringLiteral("p%1@example.com").arg(i);
    item.brief.name = QStringLiteral("Person %1").arg(i);
    item.brief.summary = std::move(summary);
    item.brief.companyAbout = std::move(company);
    return item;
}

// Numbers run from 1, and the short summary leaves no row with more to open.
std::vector<BriefItem> people(int count)
{
    std::vector<BriefItem> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(person(i, QStringLiteral("Owns pricing.")));
    return out;
}

// Runs the waiting events after the click, so the checks that follow see the rows and layout it
// led to.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QApplication::processEvents();
}

} // namespace

// Checks both sides of the folding limit: two people are listed in full, while with three the list
// shows two rows and the glimpse.
TEST(PeopleBriefList, FoldsFromThreePeopleToTwoRowsAndAGlimpse)
{
    const struct {
        int count;
        int rows;
        bool glimpse;
        int faces;
    } cases[] = {{1, 1, false, 1}, {2, 2, false, 2}, {3, 2, true, 3}, {12, 2, true, 5}};
    for (const auto &c : cases) {
        auto *list = new PeopleBriefList(people(c.count));
        Shown shown(list);
        EXPECT_EQ(list->rows().size(), c.rows) << c.count;
        EXPECT_EQ(list->glimpse() != nullptr, c.glimpse) << c.count;
        EXPECT_EQ(list->faces()->visibleCount(), c.faces) << c.count;
        // The glimpse and an open header exclude each other: the glimpse is there only while
        // people are folded away.
        EXPECT_EQ(list->header()->isExpanded(), !c.glimpse) << c.count;
        if (!c.glimpse) {
            // A header click does nothing below three people.
            click(list->header());
            EXPECT_EQ(list->rows().size(), c.rows);
            // There is no glimpse below three people, so the steps that follow would use a null
            // pointer.
            continue;
        }
        EXPECT_EQ(list->glimpse()->toolTip(), QStringLiteral("Show all %1 people").arg(c.count));
        EXPECT_EQ(list->glimpse()->height(), 26);
        click(list->glimpse());
        EXPECT_EQ(list->rows().size(), c.count);
        // Unfolding removes the glimpse; a pointer to it taken before the click must not be used
        // again.
        EXPECT_EQ(list->glimpse(), nullptr);
        click(list->header());
        EXPECT_EQ(list->rows().size(), 2);
    }
}

// Uses one person on each side of the summary limit and one with only a company text, so both
// reasons to open a row are covered.
TEST(PeopleBriefList, OnePersonOpenAtATimeAndOnlyWithMoreToShow)
{
    const QString seventy(70, QLatin1Char('a'));
    const QString seventyOne = seventy + QLatin1Char('b');
    // The third person has no summary at all; the company text alone must make the row openable.
    auto *list = new PeopleBriefList({person(1, seventy), person(2, seventyOne), person(3, std::nullopt, QStringLiteral("Makes chips."))});
    Shown shown(list);
    // With three people the list starts folded, so the third row exists only after this click.
    click(list->glimpse());
    const QList<PersonBriefRow *> rows = list->rows();
    ASSERT_EQ(rows.size(), 3);

    // 70 characters: nothing more to show, no help, no reaction.
    EXPECT_FALSE(rows[0]->hasMoreToShow());
    EXPECT_EQ(rows[0]->toolTip(), QString());
    click(rows[0]);
    EXPECT_EQ(list->expandedEmail(), std::nullopt);
    // A closed row limits its summary to two lines; the opened one below reports 0, which lifts
    // the limit.
    EXPECT_EQ(rows[0]->summary()->maxLines(), 2);

    // 71: opens, shows the whole summary and loses its help while open.
    EXPECT_EQ(rows[1]->toolTip(), QStringLiteral("Click for more"));
    click(rows[1]);
    // The list remembers the open person by address, and one value is enough because no two rows
    // are open together.
    EXPECT_EQ(list->expandedEmail(), std::optional<QString>(QStringLiteral("p2@example.com")));
    EXPECT_TRUE(rows[1]->isExpanded());
    EXPECT_EQ(rows[1]->summary()->maxLines(), 0);
    EXPECT_EQ(rows[1]->toolTip(), QString());

    // Opening the third closes the second; its company line shows.
    EXPECT_TRUE(rows[2]->companyLine()->isHidden() || !rows[2]->companyLine()->isVisibleTo(rows[2]));
    click(rows[2]);
    EXPECT_FALSE(rows[1]->isExpanded());
    EXPECT_TRUE(rows[2]->isExpanded());
    EXPECT_TRUE(rows[2]->companyLine()->isVisibleTo(rows[2]));
    // Keyboard: Space on the open row closes it.
    rows[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows[2], Qt::Key_Space);
    EXPECT_EQ(list->expandedEmail(), std::nullopt);
}

// Rows keep their widget (and state) while their person is listed; what comes
// in fades: rows entering with the spring, the line that replaces the loading
// line with the short ease-out, the company line of an opened person. Under
// reduced motion every change is immediate.
TEST(PeopleBriefList, RowsFadeInAndStayTheSameRowAcrossUpdates)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        Theme::shared().setReduceMotion(reduced);
        std::vector<BriefItem> items{person(1, QStringLiteral("Owns pricing.")), person(2),
                                     person(3, std::nullopt, QStringLiteral("Makes chips."))};
        // The first person starts out loading although a summary is present, so its row shows the
        // loading line until the update below.
        items[0].isLoading = true;
        auto *list = new PeopleBriefList(items);
        Shown shown(list);
        const QList<PersonBriefRow *> before = list->rows();
        ASSERT_EQ(before.size(), 2);
        // The rows a list is built with are there at once; only rows that come later fade.
        for (PersonBriefRow *row : before)
            EXPECT_FALSE(OpacityFade::isFading(row));

        click(list->glimpse());
        const QList<PersonBriefRow *> rows = list->rows();
        ASSERT_EQ(rows.size(), 3);
        // The same pointers mean that unfolding added the third row and left the first two alone.
        EXPECT_EQ(rows[0], before[0]);
        EXPECT_EQ(rows[1], before[1]);
        EXPECT_FALSE(OpacityFade::isFading(rows[0]));
        // This pattern repeats below: a fade runs with motion, and with reduced motion the change
        // is already complete when it is checked.
        EXPECT_EQ(OpacityFade::isFading(rows[2]), !reduced);

        // The first brief arrives: the same row shows the summary in place of the loading line.
        items[0].isLoading = false;
        // Only the loading flag changed, so the list has to find the existing row for the person
        // and update it in place.
        list->setPeople(items);
        ASSERT_EQ(list->rows()[0], rows[0]);
        EXPECT_EQ(rows[0]->bodyLine(), rows[0]->summary());
        EXPECT_EQ(OpacityFade::isFading(rows[0]->summary()), !reduced);

        click(rows[2]);
        EXPECT_TRUE(rows[2]->isExpanded());
        EXPECT_EQ(OpacityFade::isFading(rows[2]->companyRow()), !reduced);

        // Every fade ends, and the widgets draw without an effect again.
        EXPECT_TRUE(spinUntil([&] {
            return !OpacityFade::isFading(rows[2]) && !OpacityFade::isFading(rows[0]->summary()) &&
                   !OpacityFade::isFading(rows[2]->companyRow());
        }));
        // The fade works through a graphics effect, which makes Qt draw the widget by way of an
        // offscreen image; it must not stay behind after the fade.
        EXPECT_EQ(rows[2]->graphicsEffect(), nullptr);

        // A person who is no longer listed: the row leaves the list at once,
        // fades where it stood (taking no clicks) and is then deleted.
        QPointer<PersonBriefRow> leaving = rows[2];
        // Takes away the third person, whose row is open at this point.
        items.pop_back();
        list->setPeople(items);
        // The list stops counting the row at once, even while its widget is still fading on
        // screen.
        EXPECT_EQ(list->rows().size(), 2);
        if (reduced) {
            // With reduced motion there is no fade to wait for, so the row is gone by the time
            // setPeople returns.
            EXPECT_TRUE(leaving.isNull());
        } else {
            // An ASSERT, since the next lines use the row and would crash on a null pointer.
            ASSERT_FALSE(leaving.isNull());
            EXPECT_TRUE(OpacityFade::isFading(leaving));
            EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
            EXPECT_TRUE(spinUntil([&] { return leaving.isNull(); }));
        }
    }
    Theme::shared().setReduceMotion(false);
}

// Checks the badges and the choice between the loading line and the summary, which take turns in
// one place.
TEST(PersonBriefRow, LinesAndBadges)
{
    AttendeeBrief brief;
    brief.email = QStringLiteral("lee@partner.example");
    brief.name = QStringLiteral("Lee");
    brief.isExternal = true;
    // Zero meetings is a known count, not a missing one, so the badge's help can say that there
    // were none.
    brief.meetingsCount = 0;
    brief.summary = QStringLiteral("Leads the partner side.");
    auto *row = new PersonBriefRow(brief, true, false, {});
    Shown shown(row);
    // isVisibleTo asks whether the badge would show if the row did, so the answer doesn't depend
    // on the window around it.
    EXPECT_TRUE(row->externalBadge()->isVisibleTo(row));
    EXPECT_EQ(row->externalBadge()->text(), QStringLiteral("External"));
    // Loading wins over a summary already there.
    EXPECT_TRUE(row->loadingLine()->isVisibleTo(row));
    EXPECT_FALSE(row->summary()->isVisibleTo(row));
    // Same brief, loading ended: the summary already there now takes the place of the loading
    // line.
    row->setBrief(brief, false);
    EXPECT_FALSE(row->loadingLine()->isVisibleTo(row));
    EXPECT_TRUE(row->summary()->isVisibleTo(row));
    if (brief.meetingBadge()) {
        EXPECT_TRUE(row->meetingBadge()->isVisibleTo(row));
        EXPECT_EQ(row->meetingBadge()->toolTip(), QStringLiteral("No meetings together in the last 12 months"));
    }
}

// Gives the row a fixed 240 pixels and one long text at a time, then all of them together, so a
// text that pushes the row wider can be told from the rest.
TEST(PersonBriefRow, LongNamesTitlesAndHistoriesStayOnOneLineCutWithAnEllipsis)
{
    // A 50-character name or job title at 11-12 pt is wider than the popup:
    // the row must keep to the width it is given.
    const QString longName = QStringLiteral("Maximiliana Alexandra Konstantinopoulou-Vanderbilt");
    const QString longTitle =
        QStringLiteral("Senior Principal Vice President of Strategic Partnerships and Global Alliances, EMEA");
    struct Case {
        const char *name;
        bool longName;
        bool longHeadline;
        bool history;
    };
    const Case cases[] = {
        {"a long name", true, false, false},
        {"a long job title", false, true, false},
        {"a long history line", false, false, true},
        {"all three", true, true, true},
    };
    for (const Case &c : cases) {
        AttendeeBrief brief;
        brief.email = QStringLiteral("max@partner.example");
        brief.name = c.longName ? longName : QStringLiteral("Max");
        brief.headline = c.longHeadline ? longTitle : QStringLiteral("Engineer");
        brief.isExternal = true;
        // The history line needs a past meeting, so it is set up, and checked below, only in the
        // cases that ask for it.
        if (c.history) {
            brief.meetingsCount = 12;
            brief.lastMeeting = QDateTime(QDate(2026, 2, 20), QTime(10, 0), QTimeZone::utc());
            brief.lastMeetingTitle = QStringLiteral("Quarterly partnership planning with the regional alliance teams");
        }
        auto *row = new PersonBriefRow(brief, false, false, {});
        QWidget holder;
        // The width is fixed so that the layout can't grow to suit the text; the row has to cut
        // it.
        holder.setFixedWidth(240);
        auto *layout = new QVBoxLayout(&holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row);
        ASSERT_TRUE(showActive(&holder)) << c.name;
        // The minimum width matters as much as the actual one: a long text that raised it would
        // ask the surrounding layout for more room than there is.
        EXPECT_LE(row->minimumSizeHint().width(), 240) << c.name;
        EXPECT_LE(row->width(), 240) << c.name;
        std::vector<ClampedText *> lines{row->nameLine(), row->headlineLine()};
        if (c.history)
            lines.push_back(row->historyLine());
        for (ClampedText *line : lines) {
            ASSERT_TRUE(line->isVisibleTo(row)) << c.name;
            EXPECT_LE(line->geometry().right(), row->width()) << c.name << ": " << qPrintable(line->text());
            // Three checks for one line: the right edge stays inside the row, the text lays out as
            // a single line at its width, and the height is below that of two lines.
            EXPECT_EQ(line->linesAt(line->width()).size(), 1) << c.name;
            EXPECT_LT(line->height(), 2 * QFontMetrics(line->font()).height()) << c.name;
        }
        // Cut only when needed: "Max" and "Engineer" fit into the same width and must appear
        // whole.
        EXPECT_EQ(row->nameLine()->isTruncated(), c.longName) << c.name;
        EXPECT_EQ(row->headlineLine()->isTruncated(), c.longHeadline) << c.name;
        // The badges keep their place and their whole text.
        EXPECT_LE(row->meetingBadge()->geometry().right(), row->width()) << c.name;
    }
}

// Takes four sources, two with web links, one without a link and one with a javascript link,
// through the folded summary, the opened rows and the clicks.
TEST(SourcesList, KindSummaryRowsAndLinks)
{
    const auto source = [](const char *id, PrepSource::Kind kind, const char *url) {
        PrepSource s;
        s.id = QString::fromUtf8(id);
        s.kind = kind;
        s.title = QStringLiteral("A rather long title of a thread about the pricing of the new plan for next year");
        // A null `url` leaves the link empty, which is the case of the third source.
        if (url)
            s.url = QUrl(QString::fromUtf8(url));
        return s;
    };
    auto browser = std::make_shared<RecordingBrowser>();
    auto *list = new SourcesList({source("e-1", PrepSource::Kind::email, "https://mail.google.com/mail/#all/1"),
                                  source("s-1", PrepSource::Kind::slack, "https://team.slack.com/archives/C1/p1"),
                                  source("e-2", PrepSource::Kind::email, nullptr),
                                  source("e-3", PrepSource::Kind::email, "javascript:alert(1)")},
                                 browser);
    Shown shown(list);
    EXPECT_FALSE(list->isExpanded());
    EXPECT_FALSE(list->rows()->isVisible());
    QStringList counts;
    for (QLabel *label : list->kindSummary()->findChildren<QLabel *>())
        counts.append(label->text());
    // One count for each kind: the three emails share one label and the single Slack message has
    // the other.
    EXPECT_EQ(counts, QStringList({QStringLiteral("3"), QStringLiteral("1")}));

    click(list->header());
    ASSERT_TRUE(list->isExpanded());
    const QList<SourceRow *> rows = list->rows()->findChildren<SourceRow *>();
    ASSERT_EQ(rows.size(), 4);
    // All four rows are clicked, including the two that must not react.
    for (SourceRow *row : rows)
        click(row);
    // The whole list is compared, so it also proves that neither the missing link nor the
    // javascript one reached the browser.
    EXPECT_EQ(browser->opened, (QList<QUrl>{QUrl(QStringLiteral("https://mail.google.com/mail/#all/1")),
                                           QUrl(QStringLiteral("https://team.slack.com/archives/C1/p1"))}));
    EXPECT_FALSE(rows[2]->isEnabled());
    EXPECT_FALSE(rows[2]->showsArrow());
    // A row without a usable link shows its title as help, without the "Open: " that promises a
    // click will do something.
    EXPECT_EQ(rows[2]->toolTip(), rows[2]->source().title);
    EXPECT_FALSE(rows[3]->isEnabled());
    EXPECT_TRUE(rows[0]->toolTip().startsWith(QStringLiteral("Open: ")));
    // A long title stays on the row's one line.
    EXPECT_LE(rows[0]->height(), 30);
    // A second click on the header folds the rows away again.
    click(list->header());
    EXPECT_FALSE(list->rows()->isVisible());
}

// What a screen reader hears of the note's folding headers: "Sources" and a
// "People" of three or more say whether they are expanded or collapsed, and
// the Press action opens and closes the section as a click does; "People" of
// fewer never folds: it is expanded and not expandable.
TEST(PrepSections, HeadersTellAScreenReaderWhetherTheSectionIsOpen)
{
    PrepSource source;
    source.id = QStringLiteral("e-1");
    source.kind = PrepSource::Kind::email;
    source.title = QStringLiteral("Pricing thread");
    const struct {
        const char *name;
        // A function and not a finished widget, so each section is created only when its case runs
        // and goes away with that case's window.
        std::function<QWidget *()> make;
        bool foldable;
        bool startsExpanded;
    } cases[] = {
        {"Sources", [&] { return new SourcesList({source}, std::make_shared<RecordingBrowser>()); }, true, false},
        {"People of three", [] { return new PeopleBriefList(people(3)); }, true, false},
        {"People of two", [] { return new PeopleBriefList(people(2)); }, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *list = c.make();
        Shown shown(list);
        auto *header = list->findChild<DisclosureHeader *>();
        ASSERT_NE(header, nullptr);
        // Qt owns the interface and keeps it with the header, so the test must not delete it.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(header);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->text(QAccessible::Name), header->title());
        // The state's members are one-bit fields of an integer type; the casts let them be
        // compared with the table's bool values.
        EXPECT_EQ(bool(iface->state().expandable), c.foldable);
        EXPECT_EQ(bool(iface->state().expanded), c.startsExpanded);
        EXPECT_EQ(bool(iface->state().collapsed), !c.startsExpanded);

        ASSERT_NE(iface->actionInterface(), nullptr);
        // Presses the header the way a screen reader does, with no mouse or keyboard event.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QApplication::processEvents();
        // Folding sections flip and the others stay put: Sources goes from closed to open, while
        // People of two is open before and after.
        const bool nowExpanded = c.foldable ? !c.startsExpanded : c.startsExpanded;
        EXPECT_EQ(bool(iface->state().expanded), nowExpanded);
        EXPECT_EQ(bool(iface->state().collapsed), !nowExpanded);
        // The widget's own answer has to match what was just told to the screen reader.
        EXPECT_EQ(header->isExpanded(), nowExpanded);
    }
}
