/*
 * Builds the large meeting card once and then refreshes it in place as the state, the clock or the
 * live flag changes. Texts in the header and title are simply set again, while the people and the
 * action row remember what they were made from and are rebuilt when that differs or a remake is
 * asked for. The rating and calendar button form a trailing group that moves between the button
 * row and a line below it as the width changes. The live flag must be stored before a refresh,
 * since colours and buttons read it.
 */
#include "Views/Meeting/HeroCard.h"

#include "Models/AttendeeNames.h"
#include "Presentation/HeroCardContent.h"
#include "Presentation/MeetingMenuContent.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/HostBadge.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/StatusPill.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
QHBoxLayout *hrow(QWidget *holder, int spacing)
{
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

MeetingCard::Layout heroLayout()
{
    MeetingCard::Layout layout;
    layout.compact = false;
    layout.margins = QMargins(16, 16, 16, 16);
    layout.spacing = 12;
    layout.noteInset = 0;
    return layout;
}

// Assistive technology sees the card as one group named by the meeting's
// title (the card names itself), holding its buttons and texts.
QAccessibleInterface *makeHeroCardInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("HeroCard") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}
} // namespace

HeroCard::HeroCard(MeetingViewState state, bool isLive, bool isExpanded, MeetingExpansion expansion,
                   MeetingServices services, QWidget *parent)
    : MeetingCard(std::move(state), isExpanded, std::move(expansion), std::move(services), heroLayout(), parent),
      m_isLive(isLive)
{
    // A static local is initialised once per process, so the factory is installed with the first
    // card and not again for later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(makeHeroCardInterface);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QVBoxLayout *col = column();

    // Header: countdown, host badge, time.
    m_header = new QWidget(content());
    QHBoxLayout *headerRow = hrow(m_header, 8);
    // The parameter named state has been moved from and also hides the method, hence
    // this->state().
    m_pill = new StatusPill(this->state().meeting.start, this->state().now, m_isLive);
    headerRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    m_hostBadge = new HostBadge(false);
    headerRow->addWidget(m_hostBadge, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    m_time = ClampedText::meetingLine(QString(), Theme::font(12, QFont::Medium), Theme::Color::secondaryLabel);
    headerRow->addWidget(m_time, 0, Qt::AlignVCenter);
    col->addWidget(m_header);

    m_title = ClampedText::meetingLine(QString(), Theme::font(17, QFont::DemiBold), Theme::Color::label, 2);
    col->addWidget(m_title);

    m_peopleSlot = makeSlot(content());
    col->addWidget(m_peopleSlot);
    col->addWidget(placeSlot());
    col->addWidget(previewSlot());
    m_actionsSlot = makeSlot(content());
    // Sets the gap between the button row and the trailing group when that has a line of its own.
    m_actionsSlot->layout()->setSpacing(heroLayout().spacing);
    col->addWidget(m_actionsSlot);

    // The meeting's menu belongs to the header and the title; the people,
    // the place, the preview, the buttons and the unfolded note have none.
    finishBuilding({m_header, m_title});
}

void HeroCard::setState(MeetingViewState state, bool isLive)
{
    const bool liveChanged = isLive != m_isLive;
    m_isLive = isLive;
    // With an equal state the base class cannot tell that anything changed, so a flip of the live
    // flag alone is refreshed here. The comparison has to come before the state is moved away.
    if (state == this->state() && liveChanged)
        refreshParts(false);
    MeetingCard::setState(std::move(state));
}

void HeroCard::setNow(const QDateTime &now)
{
    MeetingViewState moved = state();
    moved.now = now;
    // Goes straight to the base class, as the live flag stays the same.
    MeetingCard::setState(std::move(moved));
}

QColor HeroCard::cardColor() const
{
    return Theme::shared().color(HeroCardContent::cardColor(m_isLive));
}

bool HeroCard::showsPreview() const
{
    return !isExpanded();
}

std::optional<TravelWarning> HeroCard::shownTravel() const
{
    return state().travel;
}

// Uses the header parts and both slots without null checks, so the constructor must have made them
// before this first runs. With remake set, the people and actions are built anew even when their
// inputs are equal.
void HeroCard::refreshParts(bool remake)
{
    const Meeting &meeting = state().meeting;
    // The countdown follows the meeting's start as well as the clock: a
    // meeting moved by a refresh counts down to its new start.
    m_pill->setTimes(meeting.start, state().now, m_isLive);
    m_hostBadge->setVisible(HeroCardContent::showsHostBadge(meeting));
    m_time->setText(HeroCardContent::timeText(meeting));
    m_title->setText(meeting.title);
    refreshPeople(remake);
    refreshActions(remake);
    update();
}

void HeroCard::refreshPeople(bool remake)
{
    const std::vector<Attendee> others = state().meeting.otherAttendees();
    // An unset m_peopleShown differs even from an empty list, so the first call always gets past
    // this check.
    if (!remake && m_peopleShown == others)
        return;
    m_peopleShown = others;
    m_people = nullptr;
    if (!others.empty()) {
        m_people = new QWidget;
        QHBoxLayout *peopleRow = hrow(m_people, 8);
        peopleRow->addWidget(new AvatarStack(QList<Attendee>(others.begin(), others.end()), 5, 22), 0, Qt::AlignVCenter);
        peopleRow->addWidget(ClampedText::meetingLine(AttendeeNames::summary(others, 3).value_or(QString()), Theme::font(12),
                                             Theme::Color::secondaryLabel),
                             1, Qt::AlignVCenter);
    }
    // The pointer is null when nobody else attends, which leaves the slot without a row.
    fill(m_peopleSlot, m_people);
}

// Gathers everything the row depends on into one value and compares it with the last. If equal,
// the existing buttons stay and just the prep title is updated; otherwise the whole row is made
// again, so a new input that affects a button must also be added to ActionInputs.
void HeroCard::refreshActions(bool remake)
{
    const MeetingViewState &shown = state();
    const Meeting &meeting = shown.meeting;
    ActionInputs inputs;
    inputs.joinURL = meeting.joinURL;
    inputs.joinTitle = meeting.joinURL ? HeroCardContent::joinTitle(meeting) : QString();
    inputs.joinService = meeting.joinURL ? meeting.joinServiceName().value_or(QString()) : QString();
    // Part of the comparison because the join button takes its fill colour when it is built: going
    // live has to rebuild it.
    inputs.isLive = m_isLive;
    if (HeroCardContent::showsRating(isExpanded(), shown.prepState) && expansion().makeRating)
        if (const PrepNote *note = shown.prepState->note()) {
            // The note itself is kept, so a changed note also renews the rating made from it.
            inputs.ratedNote = *note;
            inputs.edited = shown.noteEdit.has_value();
        }
    inputs.htmlLink = meeting.htmlLink;
    const QString prepTitle = HeroCardContent::prepButtonTitle(isExpanded(), shown.prepState);

    // m_actionsShown has a value only after a first build, so m_prep is not null inside this
    // branch.
    if (!remake && m_actionsShown == inputs) {
        if (m_prep->title() != prepTitle)
            m_prep->setText(prepTitle);
        // A new prep title may be wider or narrower and so change whether the trailing group fits.
        placeTrailingActions();
        return;
    }
    m_actionsShown = inputs;
    m_join = m_prep = nullptr;
    m_calendar = m_rating = nullptr;

    auto *actions = new QWidget;
    QHBoxLayout *actionRow = hrow(actions, 8);
    if (inputs.joinURL) {
        // Captured by value: the button opens the link it was built with, and a different link
        // rebuilds the row.
        const QUrl url = *inputs.joinURL;
        m_join = new PillButton(inputs.joinTitle, u"video.fill"_symbol, PillButton::Style::filled(cardColor()),
                                MeetingProvider(url), [this, url] { services().openLink(url); });
        // A long service name gives way before the controls on the right do;
        // the verb stays.
        m_join->setShrinkable(inputs.joinService);
        actionRow->addWidget(m_join, 0, Qt::AlignVCenter);
    }
    m_prep = new PillButton(prepTitle, u"kavri"_symbol, PillButton::Style::subtle(), std::nullopt,
                            [this] { togglePrep(); });
    actionRow->addWidget(m_prep, 0, Qt::AlignVCenter);
    actionRow->addStretch(1);
    // Rating and open-in-calendar keep to the right; when the card is too
    // narrow for them beside the whole buttons they move to a line of their own.
    auto *trailing = new QWidget;
    QHBoxLayout *trailingRow = hrow(trailing, 8);
    if (inputs.ratedNote) {
        // The owner's function may return null, and the row then has no rating.
        m_rating = expansion().makeRating(shown);
        if (m_rating)
            trailingRow->addWidget(m_rating, 0, Qt::AlignVCenter);
    }
    if (inputs.htmlLink) {
        const QUrl url = *inputs.htmlLink;
        m_calendar = new IconButton(u"arrow.up.right"_symbol,
                                    MeetingMenuContent::title(MeetingMenuContent::Item::openInCalendar), 24,
                                    [this, url] { services().openLink(url); });
        trailingRow->addWidget(m_calendar, 0, Qt::AlignVCenter);
    }
    actionRow->addWidget(trailing, 0, Qt::AlignVCenter);
    // The trailing line (when it has moved below) goes with the row it left.
    if (m_trailingActions && m_trailingActions->parentWidget() == m_actionsSlot) {
        m_actionsSlot->layout()->removeWidget(m_trailingActions);
        // deleteLater waits for the event loop; hiding takes the old group off the screen at once,
        // before the new one appears.
        m_trailingActions->hide();
        m_trailingActions->deleteLater();
    }
    fill(m_actionsSlot, actions);
    m_actions = actions;
    m_trailingActions = trailing;
    placeTrailingActions();
}

void HeroCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTrailingActions();
}

void HeroCard::placeTrailingActions()
{
    // A resize can arrive before the first action row exists.
    if (!m_actions || !m_trailingActions)
        return;
    auto *actionRow = static_cast<QHBoxLayout *>(m_actions->layout());
    auto *below = static_cast<QVBoxLayout *>(m_actionsSlot->layout());
    const QMargins margins = column()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    // The buttons count with their whole titles: the rating and the calendar
    // button leave for a line of their own before the join title is cut,
    // which then happens only where the join and prep buttons alone do not fit.
    int needed = m_trailingActions->sizeHint().width();
    for (QWidget *button : {static_cast<QWidget *>(m_join), static_cast<QWidget *>(m_prep)})
        if (button)
            needed += button->sizeHint().width() + actionRow->spacing();
    const bool inRow = actionRow->indexOf(m_trailingActions) >= 0;
    const bool fits = needed <= room;
    // Neither sum depends on where the group stands now, so the resize that a move may cause ends
    // here instead of moving it back.
    if (fits == inRow)
        return;
    if (fits) {
        below->removeWidget(m_trailingActions);
        m_trailingActions->setParent(m_actions);
        actionRow->addWidget(m_trailingActions, 0, Qt::AlignVCenter);
    } else {
        actionRow->removeWidget(m_trailingActions);
        m_trailingActions->setParent(m_actionsSlot);
        below->addWidget(m_trailingActions, 0, Qt::AlignRight);
    }
    // setParent hides a widget, so it has to be shown again after either move.
    m_trailingActions->show();
}

void HeroCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = cardColor();
    // Fill and border share one colour and differ in opacity alone.
    fill.setAlphaF(0.09f);
    QColor border = cardColor();
    border.setAlphaF(0.18f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawPath(shape);
}
