/*
 * Builds the popover's agenda as one column of boxes for the day strip, brief card, hero card,
 * lists and earlier meetings, and keeps it in step with the model. Model signals lead to a queued
 * redraw, which takes the current agenda snapshot, refreshes the sections from top to bottom and
 * reuses widgets that still fit. A change of expansion takes a shorter path and is applied
 * straight to the existing cards. Both lists draw their rows from one map keyed by item id, so
 * both must be placed before unused rows are removed. In a closed window a change just leaves a
 * stale mark, which the show event clears by redrawing.
 */
#include "Views/Popover/PopoverAgenda.h"

#include "App/AppModel.h"
#include "Presentation/AgendaLists.h"
#include "Presentation/DayTitle.h"
#include "Presentation/MeetingCount.h"
#include "Presentation/Motion.h"
#include "Presentation/PopoverViewState.h"
#include "Support/AppSettings.h"
#include "Support/Async.h"
#include "Support/DayKey.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"
#include "Views/Meeting/AgendaRow.h"
#include "Views/Meeting/FreeTimeRow.h"
#include "Views/Meeting/HeroCard.h"
#include "Views/Popover/DayStrip.h"
#include "Views/Popover/EarlierToggle.h"
#include "Views/Popover/EmptyAgenda.h"
#include "Views/Popover/MorningBriefCard.h"
#include "Views/Shared/ClosedWindow.h"
#include "Views/Shared/SectionLabel.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Installs the vertical layout that sectionColumn() later relies on. The margins belong to the
// holder, so hiding a box takes its padding out of the column too.
QWidget *box(QWidget *parent, const QMargins &margins, int spacing = 0)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return holder;
}

// Valid only for holders made by box(): the static cast does not check what kind of layout it is
// given.
QVBoxLayout *sectionColumn(QWidget *holder)
{
    return static_cast<QVBoxLayout *>(holder->layout());
}

// Lets a section that just appeared fade in with the spring; nothing moves
// under reduced motion or out of sight.
void fadeIn(QWidget *widget)
{
    const std::optional<Motion::Curve> curve = Motion::springUnlessReduced();
    // isVisible() is also false while a parent is hidden, so a section filled before the popup
    // opens simply appears at full opacity. Callers must show the widget before calling this.
    if (!curve || !widget->isVisible())
        return;
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(curve->durationMs);
    fade->setEasingCurve(curve->easing);
    // Clearing the effect deletes it and lets the widget paint directly again instead of through
    // an offscreen buffer.
    QObject::connect(fade, &QAbstractAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    // The animation frees itself when it stops; its parent covers the case where the widget is
    // destroyed before the fade ends.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// Lays the boxes down once in their final order; later redraws fill, show or hide them, and the
// empty panel is the one section inserted afterwards. The last step draws directly rather than
// through the queue, so the column has its content and its height as soon as the constructor
// returns.
PopoverAgenda::PopoverAgenda(AppModel &model, PopoverViewState &state, QWidget *parent)
    : QWidget(parent), m_model(model), m_state(state), m_cards(model, state.editing()), m_actions(model),
      m_column(new QVBoxLayout(this))
{
    // Vertically the size hint is a floor: a surrounding layout may stretch the agenda but not
    // squeeze it below its content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_stripBox = box(this, QMargins(16, 0, 16, 8));
    m_strip = new DayStrip({}, std::nullopt, std::nullopt, m_stripBox);
    sectionColumn(m_stripBox)->addWidget(m_strip);
    m_column->addWidget(m_stripBox);

    m_briefBox = box(this, QMargins(12, 0, 12, 12));
    m_briefBox->hide();
    m_column->addWidget(m_briefBox);

    m_heroBox = box(this, QMargins(12, 0, 12, 0));
    m_heroBox->hide();
    m_column->addWidget(m_heroBox);

    m_restBox = box(this, QMargins(16, 16, 16, 4));
    sectionColumn(m_restBox)->addWidget(new SectionLabel(tr("Rest of today"), std::nullopt, m_restBox));
    m_restBox->hide();
    m_column->addWidget(m_restBox);

    m_list = box(this, QMargins(8, 0, 8, 0), 2);
    m_column->addWidget(m_list);

    m_earlierBox = box(this, QMargins(16, 12, 16, 4));
    m_earlierToggle = new EarlierToggle(m_earlierBox);
    connect(m_earlierToggle, &QAbstractButton::clicked, this, [this] { toggleEarlier(); });
    sectionColumn(m_earlierBox)->addWidget(m_earlierToggle);
    m_earlierBox->hide();
    m_column->addWidget(m_earlierBox);

    m_earlierList = box(this, QMargins(8, 0, 8, 0), 2);
    m_earlierList->hide();
    m_column->addWidget(m_earlierList);
    // Takes up spare height at the bottom, so a popover taller than its content keeps the sections
    // packed at the top.
    m_column->addStretch(1);

    // Every published change of what the agenda shows redraws it, once per
    // turn of the event loop.
    for (auto signal : {&AppModel::agendaChanged, &AppModel::isRefreshingChanged, &AppModel::errorMessageChanged,
                        &AppModel::lastRefreshChanged, &AppModel::dayLoadFailedChanged, &AppModel::isLoadingDayChanged,
                        &AppModel::briefGeneratingDaysChanged, &AppModel::briefExpandedDaysChanged,
                        &AppModel::briefUnseenChanged, &AppModel::briefsByDayChanged})
        connect(&m_model, signal, this, &PopoverAgenda::scheduleRedraw);
    connect(&m_state, &PopoverViewState::showEarlierChanged, this, &PopoverAgenda::scheduleRedraw);
    connect(&m_state, &PopoverViewState::expandedIDChanged, this, &PopoverAgenda::followExpansion);
    redraw();
}

PopoverAgenda::~PopoverAgenda() = default;

// The preferred width stays 360 whatever the sections ask for; the height alone follows the
// column.
QSize PopoverAgenda::sizeHint() const
{
    return {360, m_column->sizeHint().height()};
}

void PopoverAgenda::setServices(MeetingServices services)
{
    m_services = std::move(services);
    m_cards.setServices(m_services);
}

void PopoverAgenda::scheduleRedraw()
{
    // A closed popup's agenda is not redrawn at every minute's wake and
    // every refresh: it is brought up to date as the popup opens.
    if (ClosedWindow::contains(this)) {
        // No timer is started here; showEvent() finds the mark and redraws then.
        m_stale = true;
        return;
    }
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    // A zero timer fires after the current event has been handled, so several signals in a row
    // share one redraw. The flag is tested again because a direct redraw() may have run in between
    // and cleared it, which leaves this timer nothing to do.
    QTimer::singleShot(0, this, [this] {
        if (m_redrawQueued)
            redraw();
    });
}

// Joins a meeting with what the current snapshot knows about it. Hero and rows both get their
// state here, so a new field of the card state has to be filled in this one place.
MeetingViewState PopoverAgenda::viewState(const Meeting &meeting) const
{
    const AgendaSnapshot &agenda = m_model.agenda();
    const MeetingDetails &details = agenda.detailsOf(meeting.id);
    MeetingViewState out;
    out.meeting = meeting;
    out.now = agenda.now;
    out.prepState = details.prep;
    // Without people in the details the field keeps its default value.
    if (details.people)
        out.people = QList<BriefItem>(details.people->begin(), details.people->end());
    out.travel = details.travel;
    out.hasKavriKey = agenda.hasKavriKey;
    out.noteEdit = details.noteEdit;
    return out;
}

// Gives no button at all when the brief is switched off in the settings. Loading and expansion are
// looked up by day key, which must be formed with the model's time zone like the other keys here.
std::optional<BriefButtonState> PopoverAgenda::briefButton(const std::vector<Meeting> &meetings) const
{
    if (!m_model.defaults().boolean(AppSettings::Key::briefEnabled))
        return std::nullopt;
    const QString key = DayKey::of(m_model.displayedDay(), m_model.timeZone());
    BriefButtonState state;
    // The unseen mark belongs to today; on another displayed day it stays off even if the model
    // still reports an unseen brief.
    state.unseen = m_model.dayOffset() == 0 && m_model.briefUnseen();
    state.loading = m_model.briefGeneratingDays().contains(key);
    state.expanded = m_model.briefExpandedDays().contains(key);
    AppModel *model = &m_model;
    // Day and meetings are captured by value: a click acts on the day the button was made for,
    // whatever the model shows by then.
    state.action = [model, day = m_model.displayedDay(), meetings] { model->toggleBrief(day, meetings); };
    return state;
}

void PopoverAgenda::updateStrip(const std::vector<Meeting> &allDay, const std::optional<QString> &countLabel,
                                const std::vector<Meeting> &meetings, int bottomMargin)
{
    // Set before the comparison below because the margin is not part of the compared inputs: today
    // passes 8, another day 4.
    sectionColumn(m_stripBox)->setContentsMargins(16, 0, 16, bottomMargin);
    // Another day without timed meetings has no brief button.
    const std::optional<BriefButtonState> brief = countLabel || m_model.dayOffset() == 0
                                                      ? briefButton(meetings)
                                                      : std::nullopt;
    // The button's action is a function and cannot be compared, so the inputs carry what it
    // captures, the day key and the meetings. Without them, moving to another day with the same
    // count label would leave the button acting on the previous day.
    StripInputs inputs{allDay,
                       countLabel,
                       brief.has_value(),
                       brief && brief->unseen,
                       brief && brief->loading,
                       brief && brief->expanded,
                       DayKey::of(m_model.displayedDay(), m_model.timeZone()),
                       meetings};
    if (m_stripInputs == inputs)
        return;
    m_stripInputs = std::move(inputs);
    m_strip->setContent(allDay, countLabel, brief);
}

// Ends in one of four ways: the card is removed, left alone because its inputs are equal, updated
// in place, or created and faded in. A card can be present without a brief, for example while its
// day is still being generated.
void PopoverAgenda::updateBriefCard()
{
    const QDateTime day = m_model.displayedDay();
    const QString key = DayKey::of(day, m_model.timeZone());
    const int offset = m_model.dayOffset();
    const std::vector<Meeting> &dayList = offset != 0 ? m_model.dayMeetings() : m_model.meetings();
    const std::optional<DailyBrief> brief = m_model.brief(day);
    if (!AgendaLists::showsBriefCard(key, m_model.briefExpandedDays(), brief.has_value(),
                                     m_model.briefGeneratingDays())) {
        m_briefInputs.reset();
        if (m_briefCard) {
            m_briefBox->hide();
            // The deletion waits for the event loop, so the pointer is cleared here; otherwise the
            // next redraw would update a card about to vanish.
            m_briefCard->deleteLater();
            m_briefCard = nullptr;
        }
        return;
    }
    BriefInputs inputs{AgendaLists::briefCardTitle(offset),
                       brief,
                       m_model.briefGeneratingDays().contains(key),
                       false,
                       key,
                       AgendaLists::briefMeetings(dayList, day, m_model.timeZone()),
                       m_model.timeZone()};
    // Filled in after the rest, over the false placeholder above, because the answer depends on
    // the meetings gathered in the same structure.
    inputs.offersRegenerate = AgendaLists::offersRegenerate(inputs.briefMeetings, m_model.hasKavriKey());
    if (m_briefCard && m_briefInputs == inputs)
        return;

    // The callbacks hold copies of the day, key, offset and meetings, so dismissing or
    // regenerating concerns the brief on the card even if the displayed day has moved on.
    MorningBriefCard::Actions actions;
    actions.onOpenMeeting = [this](const QString &id) { openMeeting(id); };
    actions.onDismiss = [this, day, key] { m_actions.dismissBrief(day, key); };
    if (inputs.offersRegenerate)
        actions.onRegenerate = [this, day, offset, meetings = inputs.briefMeetings] {
            m_actions.regenerateBrief(day, offset, meetings);
        };
    if (m_briefCard) {
        m_briefCard->setContent(inputs.title, inputs.brief, inputs.isLoading, std::move(actions));
    } else {
        m_briefCard = new MorningBriefCard(inputs.title, inputs.brief, inputs.isLoading, std::move(actions), m_briefBox);
        sectionColumn(m_briefBox)->addWidget(m_briefCard);
        // The box has to be shown before the fade, since fadeIn() returns early for a widget that
        // is not visible.
        m_briefBox->show();
        fadeIn(m_briefBox);
    }
    // Moved last: the card's title, brief and loading flag are read from these inputs above.
    m_briefInputs = std::move(inputs);
}

// Keeps a single card for the hero meeting. The same id updates the card, another id replaces it,
// and no hero removes it and forgets which meeting was prepared.
void PopoverAgenda::updateHero(const std::optional<Meeting> &hero, bool isLive)
{
    if (!hero) {
        if (m_hero) {
            m_heroBox->hide();
            m_hero->deleteLater();
            m_hero = nullptr;
        }
        m_nextUpID.reset();
        return;
    }
    const bool expanded = m_state.isExpanded(hero->id);
    if (m_hero && m_hero->state().meeting.id != hero->id) {
        // Another meeting takes the card: a new card, folded as the state says.
        m_hero->hide();
        // Until the event loop deletes it, the old card still sits in the box's layout. Being
        // hidden, it adds no height when the column is measured at the end of the redraw.
        m_hero->deleteLater();
        m_hero = nullptr;
    }
    if (!m_hero) {
        m_hero = new HeroCard(viewState(*hero), isLive, expanded, m_cards.expansion(*hero), m_services, m_heroBox);
        // The id is copied because the hero passed in belongs to the caller's lists, which are
        // gone by the time the user folds or unfolds the card.
        const QString id = hero->id;
        connect(m_hero, &HeroCard::expandedChanged, this, [this, id](bool open) { m_state.setExpanded(id, open); });
        sectionColumn(m_heroBox)->addWidget(m_hero);
        m_heroBox->show();
    } else {
        // isLive is checked separately, as needsUpdate() looks only at the snapshot's time, key
        // availability and changed details.
        if (needsUpdate(hero->id) || isLive != m_hero->isLive())
            m_hero->setState(viewState(*hero), isLive);
        m_hero->setExpanded(expanded);
    }
    // Asks once per hero while in view: nextUp() records the id, so the following redraws with the
    // same meeting pass by. Out of view nothing is asked, and showEvent() makes up for it.
    if (m_nextUpID != hero->id && isVisible())
        nextUp();
}

void PopoverAgenda::nextUp()
{
    if (!m_hero)
        return;
    // The meeting is copied and its id recorded before the model is called, so a redraw set off by
    // that call does not ask for the same hero again.
    const Meeting hero = m_hero->state().meeting;
    m_nextUpID = hero.id;
    m_model.prepareNextUp(hero);
}

void PopoverAgenda::updateEmpty(const std::optional<EmptyAgendaKind> &kind)
{
    if (!kind) {
        if (m_empty) {
            m_empty->hide();
            m_empty->deleteLater();
            m_empty = nullptr;
        }
        return;
    }
    if (m_empty) {
        // The panel survives redraws and is touched only when its kind differs, so a redraw for an
        // unrelated change does not disturb it.
        if (!(m_empty->kind() == *kind))
            m_empty->setKind(*kind);
        return;
    }
    // A new panel starts at its first scene. Only the failed panel offers the
    // retry to the user.
    m_empty = new EmptyAgenda(*kind, [this] { retryLoad(); }, this);
    // Placed relative to the hero box rather than by a fixed index, which keeps it above the list
    // even if sections are added higher up.
    m_column->insertWidget(m_column->indexOf(m_heroBox) + 1, m_empty);
}

QWidget *PopoverAgenda::meetingRowFor(const Meeting &meeting)
{
    const bool expanded = m_state.isExpanded(meeting.id);
    // An unknown id creates an empty entry here; the cast below then gives null and a row is built
    // for it.
    Row &kept = m_rows[meeting.id];
    if (auto *row = qobject_cast<AgendaRow *>(kept.widget.data())) {
        if (needsUpdate(meeting.id))
            row->setState(viewState(meeting));
        row->setExpanded(expanded);
        return row;
    }
    // Reached with an empty entry or with a widget of another kind under this id. Deleting null
    // does nothing; a real leftover leaves its layout at once.
    delete kept.widget.data();
    auto *row = new AgendaRow(viewState(meeting), expanded, m_cards.expansion(meeting), m_services);
    const QString id = meeting.id;
    connect(row, &AgendaRow::expandedChanged, this, [this, id](bool open) { m_state.setExpanded(id, open); });
    kept = Row{row, std::nullopt, {}};
    return row;
}

// Meaningful only during redraw(), which works out m_changed at its start and replaces m_drawn at
// its end. Before the first draw it is true for any meeting. When just the time moves on, all
// cards are updated; when one meeting's prep changes, only that meeting's card is.
bool PopoverAgenda::needsUpdate(const QString &meetingID) const
{
    // The time and the AI service's availability reach every card; anything
    // else only the cards of the meetings it belongs to.
    const AgendaSnapshot &agenda = m_model.agenda();
    return !m_drawn || m_drawn->now != agenda.now || m_drawn->hasKavriKey != agenda.hasKavriKey
           || m_changed.contains(meetingID);
}

QWidget *PopoverAgenda::freeRowFor(const QString &id, const AgendaItem::Free &free)
{
    Row &kept = m_rows[id];
    const QTimeZone zone = m_model.timeZone();
    // A free-time row gets its start, end and zone at construction, so any difference means a new
    // row. The zone counts because the same gap reads as other clock times elsewhere.
    if (kept.widget && kept.free == free && kept.zone == zone)
        return kept.widget;
    delete kept.widget.data();
    auto *row = new FreeTimeRow(free.start, free.end, zone);
    kept = Row{row, free, zone};
    return row;
}

// Finds or builds the widget for each item, then lays the list out again only if something moved.
// The ids go into `used`, which tells redraw() which rows to keep.
void PopoverAgenda::placeRows(QWidget *list, QList<QString> &shown, const std::vector<AgendaItem> &items,
                              QSet<QString> &used)
{
    QList<QString> ids;
    QList<QWidget *> widgets;
    ids.reserve(qsizetype(items.size()));
    for (const AgendaItem &item : items) {
        const QString id = item.id();
        QWidget *widget = item.isMeeting() ? meetingRowFor(*item.meetingValue()) : freeRowFor(id, *item.freeValue());
        ids.push_back(id);
        widgets.push_back(widget);
        used.insert(id);
    }
    QVBoxLayout *layout = sectionColumn(list);
    // Equal ids are not enough: a free-time row can be rebuilt under its old id, and deleting the
    // former one leaves the layout an item short, say two items for three widgets. Testing the
    // count first also keeps itemAt() below within range.
    bool same = ids == shown && layout->count() == widgets.size();
    for (qsizetype i = 0; same && i < widgets.size(); ++i)
        same = layout->itemAt(int(i))->widget() == widgets[i];
    if (same)
        return;
    // The order changed: the rows are laid out again in the new order.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    // Emptying the layout freed its items, not the rows. A row that is no longer wanted stays a
    // child of the list until redraw() removes it.
    for (QWidget *widget : widgets) {
        // New rows have no parent yet, and a meeting that has moved on from the upcoming list to
        // the earlier one has the wrong one. setParent() hides a widget, so the show() below is
        // needed.
        if (widget->parentWidget() != list)
            widget->setParent(list);
        layout->addWidget(widget);
        widget->show();
    }
    shown = ids;
}

void PopoverAgenda::redraw()
{
    // Both marks are cleared before drawing, so a change published during the redraw queues
    // another one instead of being lost.
    m_redrawQueued = false;
    m_stale = false;
    const AgendaSnapshot &agenda = m_model.agenda();
    // With nothing drawn yet there is nothing to compare; the empty set does no harm because
    // needsUpdate() is then true anyway.
    m_changed = m_drawn ? AgendaSnapshot::changedMeetings(*m_drawn, agenda) : QSet<QString>();
    const QDateTime now = agenda.now;
    // The shown day's first instant in the user's zone, so that its date()
    // (the day's title and scene) is the local date, not the UTC one.
    const QDateTime day = m_model.displayedDay().toTimeZone(m_model.timeZone());
    // The two branches below fill these values and the common part after them applies them. What a
    // branch leaves empty gets hidden or removed, so nothing of today remains when another day is
    // shown, and the reverse.
    std::vector<AgendaItem> listItems;
    std::vector<AgendaItem> earlierItems;
    std::optional<EmptyAgendaKind> emptyKind;
    bool showsRest = false;
    std::optional<qint64> earlierCount;

    if (m_model.dayOffset() == 0) {
        const AgendaLists::Today lists = AgendaLists::today(agenda);
        updateStrip(lists.allDay,
                    lists.timed.empty() ? std::nullopt
                                        : std::make_optional(MeetingCount::label(qint64(lists.timed.size()))),
                    agenda.today, 8);
        updateBriefCard();
        updateHero(lists.hero, lists.heroIsLive);
        if (!lists.hero)
            emptyKind = AgendaLists::todayEmptyKind(lists, m_model.isRefreshing(), m_model.todayLoadFailed(), day);
        if (!lists.upcoming.empty()) {
            showsRest = true;
            listItems = AgendaLists::rows(lists.upcoming,
                                          AgendaLists::Gaps::from(AgendaLists::upcomingFreeAfter(lists, now)));
        }
        // The count is set even while the earlier meetings are folded, because the toggle shows
        // it. Rows are built only when unfolded; on folding they fall out of `used` and are
        // removed.
        if (!lists.earlier.empty()) {
            earlierCount = qint64(lists.earlier.size());
            if (m_state.showEarlier())
                earlierItems = AgendaLists::rows(lists.earlier, AgendaLists::Gaps::none());
        }
    } else {
        std::vector<Meeting> allDay;
        std::vector<Meeting> timed;
        for (const Meeting &meeting : agenda.otherDay)
            (meeting.isAllDay ? allDay : timed).push_back(meeting);
        updateStrip(allDay,
                    timed.empty() ? std::nullopt : std::make_optional(MeetingCount::label(qint64(timed.size()))),
                    agenda.otherDay, 4);
        updateBriefCard();
        // Another day has no hero: passing none removes today's card.
        updateHero(std::nullopt, false);
        if (!timed.empty())
            listItems = AgendaLists::rows(timed, AgendaLists::Gaps::from(std::nullopt));
        else
            emptyKind = AgendaLists::otherDayEmptyKind(m_model.isLoadingDay(), m_model.dayLoadFailed(),
                                                       DayTitle::noMeetings(m_model.dayOffset(), day.date()), day);
    }
    updateEmpty(emptyKind);
    m_restBox->setVisible(showsRest);

    QSet<QString> used;
    placeRows(m_list, m_listIDs, listItems, used);
    m_list->setVisible(!listItems.empty());
    m_earlierBox->setVisible(earlierCount.has_value());
    if (earlierCount)
        m_earlierToggle->setCount(*earlierCount);
    m_earlierToggle->setOpen(m_state.showEarlier());
    placeRows(m_earlierList, m_earlierIDs, earlierItems, used);
    // Must be read before setVisible(), as the fade belongs to the change from hidden to shown and
    // not to later redraws of an open list. isHidden() reports the list's own state, so a closed
    // popup does not count as a folded list.
    const bool earlierOpened = !earlierItems.empty() && m_earlierList->isHidden();
    m_earlierList->setVisible(!earlierItems.empty());
    if (earlierOpened)
        fadeIn(m_earlierList);

    // Rows no list shows any more go.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (used.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->widget) {
            // Hidden at once because the deletion waits for the event loop, and until then the row
            // would still be painted inside its list.
            it->widget->hide();
            it->widget->deleteLater();
        }
        it = m_rows.erase(it);
    }
    // Stored only after the cards are updated, since needsUpdate() compares the new snapshot with
    // the one drawn before.
    m_drawn = agenda;
    m_changed.clear();
    contentChanged();
}

// Asks the surrounding layout to measure again only when the height differs from the last
// redraw's. Height is enough to compare because the hint's width is constant.
void PopoverAgenda::contentChanged()
{
    const int height = m_column->sizeHint().height();
    if (height == m_lastHeight)
        return;
    m_lastHeight = height;
    updateGeometry();
}

// Applies the state to cards that already exist, without a redraw. For meeting rows the map's key
// is the meeting id; free-time rows fail the cast and are skipped.
void PopoverAgenda::followExpansion()
{
    if (m_hero)
        m_hero->setExpanded(m_state.isExpanded(m_hero->state().meeting.id));
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        if (auto *row = qobject_cast<AgendaRow *>(it->widget.data()))
            row->setExpanded(m_state.isExpanded(it.key()));
    updateGeometry();
}

void PopoverAgenda::toggleEarlier()
{
    m_state.setShowEarlier(!m_state.showEarlier());
    // Drawn directly, so the list opens or folds within the click. The state's signal has queued a
    // redraw as well, which then finds its flag cleared. The toggle itself outlives the redraw, so
    // calling from its click is fine.
    redraw();
}

void PopoverAgenda::openMeeting(const QString &id, AgendaLists::OpenedFrom from, const std::optional<QDateTime> &hitAt)
{
    const AgendaLists::Opening opening = AgendaLists::opening(id, from, m_model.agenda(), hitAt);
    if (!opening.expand)
        return;
    // The state is set first because the row may not exist yet, as in a folded earlier list. When
    // the redraw builds it, meetingRowFor() reads the expansion from the state and the row starts
    // unfolded.
    m_state.setExpandedID(id);
    if (opening.showEarlier)
        m_state.setShowEarlier(true);
    if (opening.generate && opening.meeting)
        m_model.generatePrep(*opening.meeting, false, true, false);
    // The brief card may be calling from one of its buttons: the redraw waits
    // for the click to return.
    scheduleRedraw();
}

void PopoverAgenda::retryLoad()
{
    m_actions.retryLoad();
}

MorningBriefCard *PopoverAgenda::briefCard() const
{
    return m_briefCard;
}

HeroCard *PopoverAgenda::heroCard() const
{
    return m_hero;
}

EmptyAgenda *PopoverAgenda::emptyPanel() const
{
    return m_empty;
}

QStringList PopoverAgenda::rowIDs() const
{
    return m_listIDs;
}

// Empty while the earlier meetings are folded, even if the toggle shows a count.
QStringList PopoverAgenda::earlierRowIDs() const
{
    return m_earlierIDs;
}

// Null for an id that neither list shows at present.
QWidget *PopoverAgenda::row(const QString &itemID) const
{
    const auto it = m_rows.constFind(itemID);
    return it == m_rows.cend() ? nullptr : it->widget.data();
}

// Also null when the id belongs to a free-time row.
AgendaRow *PopoverAgenda::meetingRow(const QString &meetingID) const
{
    return qobject_cast<AgendaRow *>(row(meetingID));
}

void PopoverAgenda::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up before the hero is read below, since the redraw may replace or remove that card.
    if (m_stale)
        redraw();
    // The hero's next-up note is asked for each time the card comes into view.
    if (m_hero)
        nextUp();
}

void PopoverAgenda::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Forgets the prepared hero, so the same meeting counts as new when the popover comes back.
    m_nextUpID.reset();
}
