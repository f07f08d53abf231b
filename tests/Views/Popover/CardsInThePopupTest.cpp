// The hero card and the agenda rows of the real popup over the real
// application model, its outside services faked: a refresh that changes a
// meeting reaches every part of the card that shows it, in place, and the
// hero card's meeting menu opens only where it belongs.
#include "Views/ActiveWindow.h"
#include "ViewCatalogue.h"
#include "App/AppModelPrepFixture.h"

#include "Presentation/PopoverViewState.h"
#include "Presentation/Theme.h"
#include "Views/Meeting/AgendaRow.h"
#include "Views/Meeting/HeroCard.h"
#include "Views/Meeting/MeetingContextMenu.h"
#include "Views/Popover/MenuContentView.h"
#include "Views/Popover/PopoverAgenda.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/StatusPill.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

using namespace AppTest;

namespace {

class CardsInThePopup : public PrepModelTest {
protected:
    void SetUp() override
    {
        PrepModelTest::SetUp();
        Theme::shared().setReduceMotion(true);
        // Today at 10:00: the review at 10:30 is the hero card, the planning at 15:00 a row.
        setDay({});
        account->signedIn = true;
        account->address = me;
        model = std::make_unique<AppModel>(prepDeps());
        model->start();
        ASSERT_TRUE(spinUntil([this] { return model->lastRefresh().has_value(); }));
        settle();
        ASSERT_EQ(model->meetings().size(), 2u);
        reviewID = model->meetings()[0].id;
        planningID = model->meetings()[1].id;
        view = makeView();
        ASSERT_TRUE(showActive(view.get()));
        drainEvents();
    }
    void TearDown() override
    {
        view.reset();
        Theme::shared().setReduceMotion(false);
        PrepModelTest::TearDown();
    }

    std::unique_ptr<MenuContentView> makeView()
    {
        MenuContentView::Dependencies d;
        d.screenArea = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); };
        d.location = [] { return AppMover::Location::installed; };
        d.googleConfigured = [] { return true; };
        d.timeZone = [this] { return zone; };
        d.quit = [] {};
        return std::make_unique<MenuContentView>(*model, d);
    }

    // One of the day's two meetings as the calendar serves it; `change`
    // edits the event before it is served. The location is a web link: a
    // place would be looked up on the map service, which no test reaches.
    static QJsonObject served(const QString &id, const QDateTime &start, const std::function<void(QJsonObject &)> &change)
    {
        QJsonObject e = event(id, start, 30,
                              {{"hangoutLink", "https://meet.google.com/abc-defg-hij"},
                               {"htmlLink", "https://calendar.google.com/event?eid=" + id},
                               {"location", "https://rooms.example/4"},
                               {"description", "Agenda: the numbers."},
                               {"attendees",
                                QJsonArray{QJsonObject{{"email", me}, {"self", true}, {"responseStatus", "accepted"}},
                                           QJsonObject{{"email", "kim@partner.test"}, {"displayName", "Kim Min"},
                                                       {"responseStatus", "accepted"}}}}});
        if (change)
            change(e);
        return e;
    }
    void setDay(const std::function<void(QJsonObject &)> &change)
    {
        google.setEvents("primary", QJsonArray{served("review", kst(3, 2, 10, 30), change),
                                               served("planning", kst(3, 2, 15), change)});
    }

    // Refreshes and waits until nothing moves: the refresh, the prep notes
    // it may start, the views' updates.
    void refreshAndSettle()
    {
        Async::startVoid(model->refresh());
        settle();
        settlePrep(reviewID);
        settlePrep(planningID);
        settle();
    }

    HeroCard *hero(const MenuContentView &v) const { return v.agenda()->heroCard(); }
    AgendaRow *row(const MenuContentView &v) const { return v.agenda()->meetingRow(planningID); }

    // What a card shows, part by part: every shown widget's kind, text, name
    // and tooltip, sorted (parts replaced in place come later among the
    // children than in a card made anew).
    static QStringList shownParts(QWidget *card)
    {
        QStringList out{card->accessibleName()};
        const std::function<void(QWidget *)> walk = [&](QWidget *parent) {
            for (QObject *child : parent->children()) {
                auto *widget = qobject_cast<QWidget *>(child);
                if (!widget || !widget->isVisibleTo(card))
                    continue;
                QString line = QString::fromLatin1(widget->metaObject()->className());
                if (auto *text = qobject_cast<ClampedText *>(widget))
                    line += u' ' + text->text();
                else if (auto *pill = qobject_cast<StatusPill *>(widget))
                    line += u' ' + pill->text();
                else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                    line += u' ' + button->text();
                else if (auto *label = qobject_cast<QLabel *>(widget))
                    line += u' ' + label->text();
                if (!widget->accessibleName().isEmpty())
                    line += QStringLiteral(" [") + widget->accessibleName() + u']';
                if (!widget->toolTip().isEmpty())
                    line += QStringLiteral(" {") + widget->toolTip() + u'}';
                out << line;
                walk(widget);
            }
        };
        walk(card);
        out.sort();
        return out;
    }

    // Right-clicks a part of the hero card: the menu it opened, if any.
    QMenu *rightClick(QWidget *part)
    {
        const QPoint at = part->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, part->mapToGlobal(at));
        QApplication::sendEvent(part, &click);
        drainEvents();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible())
                return menu;
        return nullptr;
    }

    QString reviewID;
    QString planningID;
    std::unique_ptr<MenuContentView> view;
};

} // namespace

TEST_F(CardsInThePopup, EveryFieldARefreshChangesReachesTheCardsInPlace)
{
    // The rows' notes too, so that a change of the prep state shows on both.
    model->generatePrep(model->meetings()[1], false, true, false);
    settlePrep(planningID);
    ASSERT_TRUE(stateOf(reviewID) && stateOf(reviewID)->isReady()) << "the hero's note is made as it shows";
    ASSERT_TRUE(stateOf(planningID) && stateOf(planningID)->isReady());

    struct Case {
        const char *field;
        std::function<void(QJsonObject &)> change;
        // Shown by the hero card after the change (empty: nothing to name).
        QString heroShows;
    };
    const auto moveBy = [](QJsonObject &e, const char *edge, int minutes) {
        QJsonObject at = e.value(QLatin1String(edge)).toObject();
        const QDateTime time = QDateTime::fromString(at.value("dateTime").toString(), Qt::ISODate);
        at["dateTime"] = time.addSecs(minutes * 60).toUTC().toString(Qt::ISODate);
        e[QLatin1String(edge)] = at;
    };
    const auto attendees = [](QJsonObject &e, const std::function<void(QJsonArray &)> &edit) {
        QJsonArray list = e.value("attendees").toArray();
        edit(list);
        e["attendees"] = list;
    };
    const Case cases[] = {
        {"start", [&](QJsonObject &e) { moveBy(e, "start", 15); }, QStringLiteral("In 45 min")},
        {"end", [&](QJsonObject &e) { moveBy(e, "end", 30); }, QString()},
        {"title", [](QJsonObject &e) { e["summary"] = e.value("summary").toString() + " (moved rooms)"; },
         QStringLiteral("review (moved rooms)")},
        {"join link",
         [](QJsonObject &e) {
             e.remove("hangoutLink");
             e["description"] = "Agenda: the numbers. Join: https://zoom.us/j/123456789";
         },
         QStringLiteral("Join Zoom")},
        {"location", [](QJsonObject &e) { e["location"] = "https://rooms.example/9"; },
         QStringLiteral("rooms.example/9")},
        {"people",
         [&](QJsonObject &e) {
             attendees(e, [](QJsonArray &list) {
                 list.append(QJsonObject{{"email", "lee@partner.test"}, {"displayName", "Lee Ara"},
                                         {"responseStatus", "accepted"}});
             });
         },
         QStringLiteral("Lee Ara")},
        {"response",
         [&](QJsonObject &e) {
             attendees(e, [](QJsonArray &list) {
                 QJsonObject self = list[0].toObject();
                 self["responseStatus"] = "tentative";
                 list[0] = self;
             });
         },
         QString()},
        {"organizer", [](QJsonObject &e) { e["organizer"] = QJsonObject{{"email", me}, {"self", true}}; },
         QStringLiteral("Hosting")},
        {"prep state (the details changed)", [](QJsonObject &e) { e["description"] = "Agenda: the new numbers."; },
         QString()},
    };

    const QPointer<HeroCard> heroCard = hero(*view);
    const QPointer<AgendaRow> planningRow = row(*view);
    ASSERT_TRUE(heroCard && planningRow);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        setDay(c.change);
        refreshAndSettle();
        ASSERT_EQ(hero(*view), heroCard.data()) << "the hero card was made anew rather than updated";
        ASSERT_EQ(row(*view), planningRow.data()) << "the row was made anew rather than updated";

        // A popup opened now builds its cards from the same publication.
        const std::unique_ptr<MenuContentView> fresh = makeView();
        fresh->show();
        drainEvents();
        settlePrep(reviewID);
        settlePrep(planningID);
        settle();
        ASSERT_TRUE(hero(*fresh) && row(*fresh));
        EXPECT_EQ(shownParts(heroCard), shownParts(hero(*fresh)));
        EXPECT_EQ(shownParts(planningRow), shownParts(row(*fresh)));
        if (!c.heroShows.isEmpty())
            EXPECT_TRUE(shownParts(heroCard).join(u'\n').contains(c.heroShows))
                << qPrintable(shownParts(heroCard).join(u'\n'));

        // Back to the day as it was, also in place.
        setDay({});
        refreshAndSettle();
        EXPECT_EQ(shownParts(heroCard), shownParts(hero(*fresh)));
        EXPECT_EQ(shownParts(planningRow), shownParts(row(*fresh)));
    }
}

TEST_F(CardsInThePopup, TheCountdownFollowsAMovedMeetingAsTheClockRuns)
{
    // The review moves from 10:30 to 10:45.
    setDay([](QJsonObject &e) {
        if (e.value("id").toString() != QLatin1String("review"))
            return;
        const QDateTime start = kst(3, 2, 10, 45);
        e["start"] = QJsonObject{{"dateTime", start.toString(Qt::ISODate)}};
        e["end"] = QJsonObject{{"dateTime", start.addSecs(1800).toString(Qt::ISODate)}};
    });
    refreshAndSettle();
    struct Step {
        QDateTime at;
        QString pill;
    };
    const Step steps[] = {
        {kst(3, 2, 10), QStringLiteral("In 45 min")},
        {kst(3, 2, 10, 30), QStringLiteral("In 15 min")},
        {kst(3, 2, 10, 44), QStringLiteral("Starting now")},
        {kst(3, 2, 10, 45), QStringLiteral("Now")},
    };
    for (const Step &step : steps) {
        clock->set(step.at);
        model->tick();
        drainEvents();
        ASSERT_TRUE(hero(*view));
        const auto *pill = hero(*view)->findChild<StatusPill *>();
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->text(), step.pill) << qPrintable(step.at.toString(Qt::ISODate));
    }
}

TEST_F(CardsInThePopup, TheHeroCardsMenuOpensOnItsHeaderAndTitleOnly)
{
    HeroCard *card = hero(*view);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->headerRow() && card->titleText() && card->peopleRow() && card->placeRow());

    for (QWidget *part : {card->headerRow(), static_cast<QWidget *>(card->titleText())}) {
        QMenu *menu = rightClick(part);
        ASSERT_TRUE(menu) << qPrintable(part->metaObject()->className());
        EXPECT_EQ(menu->accessibleName(), QStringLiteral("review"));
        menu->close();
        drainEvents();
    }

    // The people, the place and the unfolded note have no meeting menu.
    QTest::mouseClick(card->prepButton(), Qt::LeftButton, {}, card->prepButton()->rect().center());
    ASSERT_TRUE(spinUntil([card] { return card->noteCard() && card->noteCard()->isVisible(); }));
    for (QWidget *part : {card->peopleRow(), card->placeRow(), card->noteCard()}) {
        QMenu *menu = rightClick(part);
        EXPECT_FALSE(menu) << qPrintable(part->metaObject()->className());
        if (menu)
            menu->close();
        drainEvents();
    }
}

TEST_F(CardsInThePopup, TheHeroCardLosesNoWidthWhenTheListScrolls)
{
    HeroCard *card = hero(*view);
    ASSERT_TRUE(card && card->joinButton() && card->rating());
    ASSERT_EQ(view->agendaArea()->verticalScrollBar()->maximum(), 0) << "the short day scrolls";
    const int width = card->width();
    const QString join = card->joinButton()->shownTitle();
    const QString prep = card->prepButton()->shownTitle();
    // Where the rating and the calendar button are: beside the buttons or below them.
    const auto trailingBeside = [card] {
        return card->trailingActions()->parentWidget() == card->joinButton()->parentWidget();
    };
    const bool beside = trailingBeside();

    // A long day: the agenda scrolls, its scroll bar shows.
    QJsonArray day{served("review", kst(3, 2, 10, 30), {})};
    for (int hour = 11; hour <= 22; ++hour)
        day.append(served(QStringLiteral("planning %1").arg(hour), kst(3, 2, hour), {}));
    google.setEvents("primary", day);
    refreshAndSettle();
    ASSERT_TRUE(spinUntil([this] { return view->agendaArea()->verticalScrollBar()->maximum() > 0; }));
    ASSERT_EQ(hero(*view), card);
    ASSERT_TRUE(stateOf(reviewID) && stateOf(reviewID)->isReady());
    drainEvents();

    // The scroll bar lies over the list: the card and its buttons keep their room.
    EXPECT_EQ(card->width(), width);
    EXPECT_EQ(card->joinButton()->shownTitle(), join);
    EXPECT_EQ(card->prepButton()->shownTitle(), prep);
    EXPECT_EQ(prep, QStringLiteral("Read note"));
    // The rating and the calendar button stay where they were.
    EXPECT_TRUE(card->rating()->isVisible());
    EXPECT_EQ(trailingBeside(), beside);
    const QRect trailing(card->trailingActions()->mapTo(card, QPoint()), card->trailingActions()->size());
    EXPECT_LE(trailing.right(), card->width());
}

// In the ordinary popup the hero card's buttons show their whole titles, in
// English and in Korean: the rating and the calendar button make way on a
// line of their own rather than cut "Join Google Meet".
TEST_F(CardsInThePopup, TheHeroCardsButtonsShowTheirWholeTitles)
{
    struct Case {
        ViewCatalogue::Language language;
        QString join;
        QString prep;
    };
    const Case cases[] = {
        {ViewCatalogue::Language::english, QStringLiteral("Join Google Meet"), QStringLiteral("Read note")},
        {ViewCatalogue::Language::korean, QStringLiteral("Google Meet 참여"), QStringLiteral("노트 읽기")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ViewCatalogue::languageCode(c.language).toStdString());
        view.reset();
        ViewCatalogue::setLanguage(c.language);
        view = makeView();
        ASSERT_TRUE(showActive(view.get()));
        drainEvents();
        ASSERT_EQ(static_cast<QWidget *>(view.get())->width(), 360);
        HeroCard *card = hero(*view);
        ASSERT_TRUE(card && card->joinButton() && card->rating() && card->calendarButton());
        EXPECT_EQ(card->joinButton()->title(), c.join);
        EXPECT_EQ(card->joinButton()->shownTitle(), c.join);
        EXPECT_EQ(card->prepButton()->shownTitle(), c.prep);
        EXPECT_GE(card->joinButton()->width(), card->joinButton()->sizeHint().width());
        EXPECT_GE(card->prepButton()->width(), card->prepButton()->sizeHint().width());
        // Every button whole, inside the card, none over another.
        const auto rectOf = [card](QWidget *w) { return QRect(w->mapTo(card, QPoint()), w->size()); };
        const QRect inside = card->rect();
        const QList<QWidget *> parts{card->joinButton(), card->prepButton(), card->rating(), card->calendarButton()};
        for (QWidget *part : parts) {
            EXPECT_TRUE(part->isVisible());
            EXPECT_TRUE(inside.contains(rectOf(part))) << part->metaObject()->className();
            for (QWidget *other : parts)
                if (other != part)
                    EXPECT_FALSE(rectOf(part).intersects(rectOf(other)))
                        << part->metaObject()->className() << " over " << other->metaObject()->className();
        }
    }
    view.reset();
    ViewCatalogue::setLanguage(ViewCatalogue::Language::english);
}
