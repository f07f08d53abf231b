#include "Views/Meeting/AgendaRow.h"

#include "Models/AttendeeNames.h"
#include "Presentation/AgendaRowContent.h"
#include "Presentation/HeroCardContent.h"
#include "Presentation/MeetingPlace.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Meeting/AgendaMainLine.h"
#include "Views/Meeting/AgendaRowAccessible.h"
#include "Views/Meeting/CardFold.h"
#include "Views/Meeting/LocationLinkView.h"
#include "Views/Meeting/MeetingContextMenu.h"
#include "Views/Meeting/MeetingText.h"
#include "Views/Meeting/PlaceLink.h"
#include "Views/Meeting/PrepPreview.h"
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
#include <QVariantAnimation>

#include <cmath>

namespace {
// The width of the marker column, shared with the free-time row's cup.
constexpr int markerWidth = 11;

QFont titleFont()
{
    return Theme::font(13, QFont::Medium);
}

// The status dot: 6 × 6, centred on the title's first line.
class StatusDot final : public QWidget {
public:
    StatusDot(Theme::Color color, qreal opacity) : m_color(color), m_opacity(opacity)
    {
        setFixedSize(markerWidth, int(std::ceil(QFontMetricsF(titleFont()).height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::shared().color(m_color, m_opacity));
        const QFontMetricsF metrics(titleFont());
        // Its bottom sits on the first line's baseline.
        painter.drawEllipse(QRectF(width() / 2.0 - 3, metrics.ascent() - 6, 6, 6));
    }

private:
    Theme::Color m_color;
    qreal m_opacity;
};
} // namespace

AgendaRow::AgendaRow(MeetingViewState state, bool isExpanded, MeetingExpansion expansion, MeetingServices services,
                     QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_expanded(isExpanded), m_expansion(std::move(expansion)),
      m_services(services.resolved()), m_layout(new QVBoxLayout(this)),
      m_fold(this, [this] { return m_noteInset; }, [this] { rebuild(); })
{
    AgendaRowAccessible::install();
    m_layout->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_Hover);
    connect(&Theme::shared(), &Theme::changed, this, [this] { rebuild(); });
    rebuild();
}

void AgendaRow::setState(MeetingViewState state)
{
    m_state = std::move(state);
    rebuild();
}

void AgendaRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_fold.change(expanded);
}

bool AgendaRow::isCardMoving() const
{
    return m_fold.isMoving();
}

void AgendaRow::togglePrep()
{
    const bool opened = !m_expanded;
    setExpanded(opened);
    emit expandedChanged(opened);
    if (HeroCardContent::generatesOnToggle(opened, m_state.prepState, m_state.hasKavriKey) && m_expansion.onGenerate)
        m_expansion.onGenerate(false);
}

bool AgendaRow::join()
{
    if (!m_state.meeting.joinURL)
        return false;
    return m_services.openLink(*m_state.meeting.joinURL);
}

qreal AgendaRow::rowOpacity() const
{
    return AgendaRowContent::opacity(m_state.meeting, m_state.now, m_expanded);
}

void AgendaRow::rebuild()
{
    m_fold.stop();
    m_noteInset = nullptr;
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_marker = m_subtitle = m_place = m_noteCard = nullptr;
    m_preview = nullptr;
    m_trailing = nullptr;

    const Meeting &meeting = m_state.meeting;
    const QDateTime &now = m_state.now;
    auto *content = new QWidget(this);
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto *line = new AgendaMainLine;
    m_mainLine = line;
    line->setAccessibleName(meeting.title);
    connect(line, &QAbstractButton::clicked, this, [this] { togglePrep(); });
    m_mainRow = new QHBoxLayout(line);
    m_mainRow->setContentsMargins(0, 0, 0, 0);
    m_mainRow->setSpacing(8);

    auto *time = new MeetingText(AgendaRowContent::timeText(meeting.start), Theme::font(12, QFont::Medium),
                                 Theme::Color::secondaryLabel);
    time->setFixedWidth(62);
    // The time's baseline meets the title's: both sit on the first line.
    time->setContentsMargins(0, 0, 0, 0);
    m_mainRow->addWidget(time, 0, Qt::AlignTop);

    const bool ended = AgendaRowContent::phase(meeting, now) == AgendaRowContent::Phase::ended;
    switch (AgendaRowContent::marker(meeting, now)) {
    case AgendaRowContent::Marker::hostBadge: {
        auto *badge = new HostBadge(true);
        if (ended) {
            auto *fade = new QGraphicsOpacityEffect(badge);
            fade->setOpacity(0.6);
            badge->setGraphicsEffect(fade);
        }
        m_marker = badge;
        break;
    }
    case AgendaRowContent::Marker::liveDot:
        m_marker = new StatusDot(Theme::Color::green, 1.0);
        break;
    case AgendaRowContent::Marker::endedDot:
        m_marker = new StatusDot(Theme::Color::secondaryLabel, 0.4);
        break;
    case AgendaRowContent::Marker::upcomingDot:
        m_marker = new StatusDot(Theme::Color::accent, 0.8);
        break;
    }
    m_marker->setMinimumWidth(markerWidth);
    m_mainRow->addWidget(m_marker, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto *texts = new QWidget;
    texts->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    auto *title = new MeetingText(meeting.title, titleFont(), Theme::Color::label);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    textColumn->addWidget(title);

    const MeetingPlace place = MeetingPlace::of(meeting);
    if (const auto subtitle = AgendaRowContent::subtitle(meeting, place)) {
        // The faces take the pointer for their names' tooltips; a click on
        // them, like one on the text, goes on to the row.
        m_subtitle = new QWidget;
        auto *subRow = new QHBoxLayout(m_subtitle);
        subRow->setContentsMargins(0, 0, 0, 0);
        subRow->setSpacing(6);
        const std::vector<Attendee> others = meeting.otherAttendees();
        if (!others.empty())
            subRow->addWidget(new AvatarStack(QList<Attendee>(others.begin(), others.end()), 3, 16), 0, Qt::AlignVCenter);
        auto *subtitleText = new MeetingText(*subtitle, Theme::font(11), Theme::Color::secondaryLabel);
        subtitleText->setAttribute(Qt::WA_TransparentForMouseEvents);
        subRow->addWidget(subtitleText, 1, Qt::AlignVCenter);
        textColumn->addWidget(m_subtitle);
    }
    if (place.place)
        m_place = new PlaceLink(*place.place, AgendaRowContent::shownTravel(meeting, now, m_state.travel), true, m_services);
    else if (place.link)
        m_place = new LocationLinkView(*place.link, true, m_services);
    if (m_place)
        textColumn->addWidget(m_place, 0, Qt::AlignLeft);

    if (AgendaRowContent::showsPreview(meeting, now, m_expanded, m_state.prepState)) {
        auto *preview = new PrepPreview(
            meeting, m_state.prepState, m_state.noteEdit, true, [this] { togglePrep(); },
            [this] {
                if (m_expansion.onGenerate)
                    m_expansion.onGenerate(true);
            });
        if (preview->shown().kind != PrepPreviewContent::Kind::nothing) {
            m_preview = preview;
            preview->setContentsMargins(0, 2, 0, 0);
            textColumn->addWidget(preview);
        } else {
            delete preview;
        }
    }
    m_mainRow->addWidget(texts, 1, Qt::AlignTop);
    m_mainRow->addSpacing(6);
    column->addWidget(line);

    if (m_expanded && m_expansion.makeNoteCard) {
        m_noteCard = m_expansion.makeNoteCard(m_state);
        if (m_noteCard) {
            auto *inset = new QWidget;
            auto *insetLayout = new QVBoxLayout(inset);
            insetLayout->setContentsMargins(16, 0, 0, 0);
            insetLayout->addWidget(m_noteCard);
            column->addWidget(inset);
            m_noteInset = inset;
        }
    }

    m_layout->addWidget(content);
    m_menu = MeetingContextMenu::attach(line, [this] { return m_state.meeting; }, m_services);
    rebuildTrailing();
    applyOpacity();
    setAccessibleName(meeting.title);
    update();
}

void AgendaRow::rebuildTrailing()
{
    if (!m_mainRow)
        return;
    if (m_trailing) {
        m_mainRow->removeWidget(m_trailing);
        m_trailing->hide();
        m_trailing->deleteLater();
        m_trailing = nullptr;
    }
    const Meeting &meeting = m_state.meeting;
    QWidget *trailing = nullptr;
    switch (AgendaRowContent::trailing(meeting, m_state.now, m_hovering, m_expanded)) {
    case AgendaRowContent::Trailing::hoverButtons: {
        trailing = new QWidget;
        auto *row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(new IconButton(u"kavri"_symbol, AgendaRowContent::prepHelp(), 24, [this] { togglePrep(); }));
        if (const auto place = MeetingPlace::of(meeting).place) {
            const QString text = *place;
            row->addWidget(new IconButton(u"mappin.and.ellipse"_symbol, AgendaRowContent::mapHelp(text), 24, [this, text] {
                if (m_services.openMap)
                    m_services.openMap(text);
            }));
        }
        if (AgendaRowContent::hoverShowsJoin(meeting, m_state.now))
            row->addWidget(new JoinButton(*meeting.joinURL, 24, m_services.browser));
        break;
    }
    case AgendaRowContent::Trailing::now:
        trailing = new MeetingText(AgendaRowContent::nowText(), Theme::font(11, QFont::DemiBold), Theme::Color::green);
        break;
    case AgendaRowContent::Trailing::join:
        trailing = new JoinButton(*meeting.joinURL, 20, m_services.browser);
        break;
    case AgendaRowContent::Trailing::none:
        break;
    }
    if (trailing) {
        m_trailing = trailing;
        m_mainRow->addWidget(trailing, 0, Qt::AlignTop);
    }
}

void AgendaRow::applyOpacity()
{
    const qreal opacity = rowOpacity();
    if (opacity >= 1.0) {
        if (m_content)
            m_content->setGraphicsEffect(nullptr);
        m_fade = nullptr;
        return;
    }
    m_fade = new QGraphicsOpacityEffect(m_content);
    m_fade->setOpacity(opacity);
    m_content->setGraphicsEffect(m_fade);
}

void AgendaRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_hovering)
        return;
    m_hovering = true;
    // Resolving the place now lets a later map click or travel check find it ready.
    if (const auto place = MeetingPlace::of(m_state.meeting).place; place && m_services.prefetchPlace)
        m_services.prefetchPlace(*place);
    rebuildTrailing();
    update();
}

void AgendaRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_hovering)
        return;
    m_hovering = false;
    rebuildTrailing();
    update();
}

void AgendaRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_fold.ownerHidden();
}

void AgendaRow::paintEvent(QPaintEvent *)
{
    if (!m_hovering && !m_expanded)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::shared().color(Theme::Color::label, 0.05));
    painter.drawPath(shape);
}
