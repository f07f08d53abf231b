/*
 * Builds the row's lasting skeleton once, then keeps its changeable parts in step with the meeting
 * state. AgendaRowContent decides what to show; the code here turns those answers into widgets. A
 * refresh sets the texts outright, while marker, subtitle and trailing part each remember the
 * inputs they were last built from and stay as they are when these are equal, unless `remake`
 * forces new ones. The pointer entering or leaving goes a shorter way: it flips m_hovering,
 * refreshes the trailing part and repaints the background.
 */
#include "Views/Meeting/AgendaRow.h"

#include "Models/AttendeeNames.h"
#include "Presentation/MeetingPlace.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Meeting/AgendaMainLine.h"
#include "Views/Meeting/AgendaRowAccessible.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/HostBadge.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/JoinButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The width of the marker column, shared with the free-time row's cup.
constexpr int markerWidth = 11;

// Shared by the title and the status dot, whose size and position are computed from this font's
// metrics.
QFont agendaTitleFont()
{
    return Theme::font(13, QFont::Medium);
}

MeetingCard::Layout rowLayout()
{
    MeetingCard::Layout layout;
    layout.compact = true;
    layout.margins = QMargins(8, 8, 8, 8);
    layout.spacing = 8;
    layout.noteInset = 16;
    layout.previewTopMargin = 2;
    layout.placeAtNaturalWidth = true;
    return layout;
}

// The status dot: 6 × 6, centred on the title's first line.
class StatusDot final : public QWidget {
public:
    StatusDot(Theme::Color color, qreal opacity) : m_color(color), m_opacity(opacity)
    {
        // As tall as one title line, rounded up: aligned to the top of the row, the dot's widget
        // covers the height of the title's first line.
        setFixedSize(markerWidth, int(std::ceil(QFontMetricsF(agendaTitleFont()).height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::shared().color(m_color, m_opacity));
        // With an ascent of 12, for example, the dot reaches from 6 to 12.
        const QFontMetricsF metrics(agendaTitleFont());
        // Its bottom sits on the first line's baseline.
        painter.drawEllipse(QRectF(width() / 2.0 - 3, metrics.ascent() - 6, 6, 6));
    }

private:
    Theme::Color m_color;
    qreal m_opacity;
};
} // namespace

// Makes the parts that stay for the row's whole life, laid out as time, marker and texts. The
// texts have the only stretch, so they take the spare width. Subtitle and trailing part have no
// widget yet; the refreshes make them.
AgendaRow::AgendaRow(MeetingViewState state, bool isExpanded, MeetingExpansion expansion, MeetingServices services,
                     QWidget *parent)
    : MeetingCard(std::move(state), isExpanded, std::move(expansion), std::move(services), rowLayout(), parent)
{
    AgendaRowAccessible::install();
    setAttribute(Qt::WA_Hover);

    m_mainLine = new AgendaMainLine(content());
    connect(m_mainLine, &QAbstractButton::clicked, this, [this] { togglePrep(); });
    m_mainRow = new QHBoxLayout(m_mainLine);
    m_mainRow->setContentsMargins(0, 0, 0, 0);
    m_mainRow->setSpacing(8);

    m_time = ClampedText::meetingLine(QString(), Theme::font(12, QFont::Medium), Theme::Color::secondaryLabel);
    // A fixed width lets the titles of all rows start at the same place, however long the time is.
    m_time->setFixedWidth(62);
    // The time's baseline meets the title's: both sit on the first line.
    m_time->setContentsMargins(0, 0, 0, 0);
    m_mainRow->addWidget(m_time, 0, Qt::AlignTop);

    // A stand-in until the first refresh puts the real marker in its place.
    m_marker = new QWidget;
    m_mainRow->addWidget(m_marker, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto *texts = new QWidget;
    texts->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    m_title = ClampedText::meetingLine(QString(), agendaTitleFont(), Theme::Color::label);
    // The pointer passes through the title to the plain widget behind it, which ignores presses,
    // so they travel up to the main line and count as its click.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    textColumn->addWidget(m_title);
    m_subtitleSlot = makeSlot(texts);
    textColumn->addWidget(m_subtitleSlot);
    textColumn->addWidget(placeSlot());
    textColumn->addWidget(previewSlot());
    m_mainRow->addWidget(texts, 1, Qt::AlignTop);
    // refreshTrailing() appends its widget after this gap, so nothing else may be added to the
    // main row later.
    m_mainRow->addSpacing(6);
    column()->addWidget(m_mainLine);

    finishBuilding({m_mainLine});
}

QAbstractButton *AgendaRow::mainLine() const
{
    return m_mainLine;
}

// False without a link, otherwise whatever openLink returns.
bool AgendaRow::join()
{
    if (!state().meeting.joinURL)
        return false;
    return services().openLink(*state().meeting.joinURL);
}

// Like the two overrides below, this only passes the state on to AgendaRowContent. The time is the
// state's `now`, not the system clock, so the answer can't change until the state or the expansion
// does.
qreal AgendaRow::rowOpacity() const
{
    return AgendaRowContent::opacity(state().meeting, state().now, isExpanded());
}

bool AgendaRow::showsPreview() const
{
    return AgendaRowContent::showsPreview(state().meeting, state().now, isExpanded(), state().prepState);
}

std::optional<TravelWarning> AgendaRow::shownTravel() const
{
    return AgendaRowContent::shownTravel(state().meeting, state().now, state().travel);
}

void AgendaRow::refreshParts(bool remake)
{
    const Meeting &meeting = state().meeting;
    m_mainLine->setAccessibleName(meeting.title);
    m_time->setText(AgendaRowContent::timeText(meeting.start));
    m_title->setText(meeting.title);
    refreshMarker(remake);
    refreshSubtitle(remake);
    refreshTrailing(remake);
    applyOpacity();
    update();
}

// Replaces the marker when its kind or the ended flag changed.
void AgendaRow::refreshMarker(bool remake)
{
    const Meeting &meeting = state().meeting;
    // The ended flag is compared too, because a host badge stays the same kind when the meeting
    // ends but has to be remade with its fade.
    const MarkerInputs inputs{AgendaRowContent::marker(meeting, state().now),
                              AgendaRowContent::phase(meeting, state().now) == AgendaRowContent::Phase::ended};
    if (!remake && m_markerShown == inputs)
        return;
    m_markerShown = inputs;
    QWidget *marker = nullptr;
    switch (inputs.marker) {
    case AgendaRowContent::Marker::hostBadge: {
        auto *badge = new HostBadge(true);
        if (inputs.ended) {
            auto *fade = new QGraphicsOpacityEffect(badge);
            fade->setOpacity(0.6);
            badge->setGraphicsEffect(fade);
        }
        marker = badge;
        break;
    }
    case AgendaRowContent::Marker::liveDot:
        marker = new StatusDot(Theme::Color::green, 1.0);
        break;
    case AgendaRowContent::Marker::endedDot:
        marker = new StatusDot(Theme::Color::secondaryLabel, 0.4);
        break;
    case AgendaRowContent::Marker::upcomingDot:
        marker = new StatusDot(Theme::Color::accent, 0.8);
        break;
    }
    // Keeps the column at least as wide as a dot, so the titles line up whichever marker is shown.
    marker->setMinimumWidth(markerWidth);
    // replaceWidget() hands back the old layout item, which is the caller's to delete. The old
    // widget itself is not part of that: it is hidden at once and deleted from the event loop.
    delete m_mainRow->replaceWidget(m_marker, marker);
    m_marker->hide();
    m_marker->deleteLater();
    m_marker = marker;
    marker->show();
}

// Rebuilds the second line as a whole, faces and text together. Without a text m_subtitle stays
// null, and the slot is filled with null, even if there are other attendees.
void AgendaRow::refreshSubtitle(bool remake)
{
    const Meeting &meeting = state().meeting;
    // The attendees are compared along with the text, so a changed guest list renews the faces
    // even when the wording is the same.
    SubtitleInputs inputs{AgendaRowContent::subtitle(meeting, MeetingPlace::of(meeting)), meeting.otherAttendees()};
    if (!remake && m_subtitleShown == inputs)
        return;
    m_subtitle = nullptr;
    if (inputs.text) {
        // The faces take the pointer for their names' tooltips; a click on
        // them, like one on the text, goes on to the row.
        m_subtitle = new QWidget;
        auto *subRow = new QHBoxLayout(m_subtitle);
        subRow->setContentsMargins(0, 0, 0, 0);
        subRow->setSpacing(6);
        if (!inputs.others.empty())
            subRow->addWidget(new AvatarStack(QList<Attendee>(inputs.others.begin(), inputs.others.end()), 3, 16), 0,
                              Qt::AlignVCenter);
        auto *subtitleText = ClampedText::meetingLine(*inputs.text, Theme::font(11), Theme::Color::secondaryLabel);
        subtitleText->setAttribute(Qt::WA_TransparentForMouseEvents);
        subRow->addWidget(subtitleText, 1, Qt::AlignVCenter);
    }
    fill(m_subtitleSlot, m_subtitle);
    // Stored last because the code above still reads the inputs, which are moved from here.
    m_subtitleShown = std::move(inputs);
}

// Chooses the right-hand part from state, pointer and expansion. It runs on every enter and leave,
// so the comparison keeps an unchanged "Now" or join button from being rebuilt.
void AgendaRow::refreshTrailing(bool remake)
{
    const Meeting &meeting = state().meeting;
    TrailingInputs inputs;
    inputs.kind = AgendaRowContent::trailing(meeting, state().now, m_hovering, isExpanded());
    inputs.place = MeetingPlace::of(meeting).place;
    inputs.joinURL = meeting.joinURL;
    // Compared separately because it depends on the time: under a resting pointer the kind can
    // stay hoverButtons while the join button has to come or go.
    inputs.joinInHover = AgendaRowContent::hoverShowsJoin(meeting, state().now);
    if (!remake && m_trailingShown == inputs)
        return;
    m_trailingShown = inputs;
    // The old part leaves the layout and the screen now but is deleted later, so a button in it
    // that is still handling its click isn't destroyed under its own handler.
    if (m_trailing) {
        m_mainRow->removeWidget(m_trailing);
        m_trailing->hide();
        m_trailing->deleteLater();
        m_trailing = nullptr;
    }
    QWidget *trailing = nullptr;
    switch (inputs.kind) {
    case AgendaRowContent::Trailing::hoverButtons: {
        trailing = new QWidget;
        auto *row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(new IconButton(u"kavri"_symbol, AgendaRowContent::prepHelp(), 24, [this] { togglePrep(); }));
        if (inputs.place) {
            // The click handler keeps its own copy of the text, as `inputs` is gone by the time
            // the button is clicked.
            const QString text = *inputs.place;
            row->addWidget(new IconButton(u"mappin.and.ellipse"_symbol, AgendaRowContent::mapHelp(text), 24, [this, text] {
                if (services().openMap)
                    services().openMap(text);
            }));
        }
        if (inputs.joinInHover)
            row->addWidget(new JoinButton(*inputs.joinURL, 24, services().browser));
        break;
    }
    case AgendaRowContent::Trailing::now:
        trailing = ClampedText::meetingLine(AgendaRowContent::nowText(), Theme::font(11, QFont::DemiBold), Theme::Color::green);
        break;
    case AgendaRowContent::Trailing::join:
        // Relies on AgendaRowContent answering `join` only for a meeting with a link, since the
        // optional is read without a check; the hover join button relies on the same of
        // hoverShowsJoin().
        trailing = new JoinButton(*inputs.joinURL, 20, services().browser);
        break;
    case AgendaRowContent::Trailing::none:
        break;
    }
    if (trailing) {
        m_trailing = trailing;
        m_mainRow->addWidget(trailing, 0, Qt::AlignTop);
    }
}

// Keeps a graphics effect only while the row is faded. At 0.5 the first call creates the effect
// and later ones just set its value; back at 1.0 it is removed.
void AgendaRow::applyOpacity()
{
    const qreal opacity = rowOpacity();
    if (opacity >= 1.0) {
        if (m_fade)
            content()->setGraphicsEffect(nullptr);
        // Setting another effect, or none, deletes the old one, so the pointer must be cleared
        // with it.
        m_fade = nullptr;
        return;
    }
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(content());
        content()->setGraphicsEffect(m_fade);
    }
    m_fade->setOpacity(opacity);
}

void AgendaRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // A repeated enter without a leave stops here, so the place is prefetched once per visit of
    // the pointer.
    if (m_hovering)
        return;
    m_hovering = true;
    // Resolving the place now lets a later map click or travel check find it ready.
    if (const auto place = MeetingPlace::of(state().meeting).place; place && services().prefetchPlace)
        services().prefetchPlace(*place);
    // Must follow the change of m_hovering, which it reads to choose the part.
    refreshTrailing(false);
    update();
}

void AgendaRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_hovering)
        return;
    m_hovering = false;
    refreshTrailing(false);
    // Needed even when the trailing part stayed the same: the background depends on m_hovering as
    // well.
    update();
}

void AgendaRow::paintEvent(QPaintEvent *)
{
    // An expanded row keeps its background without the pointer.
    if (!m_hovering && !isExpanded())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::shared().color(Theme::Color::label, 0.05));
    painter.drawPath(shape);
}
