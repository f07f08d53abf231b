#include "Views/Meeting/HeroCard.h"

#include "Models/AttendeeNames.h"
#include "Presentation/HeroCardContent.h"
#include "Presentation/MeetingMenuContent.h"
#include "Presentation/MeetingPlace.h"
#include "Presentation/SymbolName.h"
#include "Presentation/Theme.h"
#include "Views/Meeting/CardFold.h"
#include "Views/Meeting/LocationLinkView.h"
#include "Views/Meeting/MeetingContextMenu.h"
#include "Views/Meeting/MeetingText.h"
#include "Views/Meeting/PlaceLink.h"
#include "Views/Meeting/PrepPreview.h"
#include "Views/Shared/AvatarStack.h"
#include "Views/Shared/HostBadge.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/StatusPill.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
QHBoxLayout *hrow(QWidget *holder, int spacing)
{
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}
} // namespace

HeroCard::HeroCard(MeetingViewState state, bool isLive, bool isExpanded, MeetingExpansion expansion,
                   MeetingServices services, QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_isLive(isLive), m_expanded(isExpanded),
      m_expansion(std::move(expansion)), m_services(services.resolved()), m_layout(new QVBoxLayout(this)),
      m_fold(this, [this] { return m_noteBox; }, [this] { rebuild(); })
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Right click or the menu key anywhere on the card opens the meeting's menu.
    m_menu = MeetingContextMenu::attach(this, [this] { return m_state.meeting; }, m_services);
    connect(&Theme::shared(), &Theme::changed, this, [this] { rebuild(); });
    rebuild();
}

void HeroCard::setState(MeetingViewState state, bool isLive)
{
    m_state = std::move(state);
    m_isLive = isLive;
    rebuild();
}

void HeroCard::setNow(const QDateTime &now)
{
    m_state.now = now;
    if (m_pill)
        m_pill->setNow(now);
}

void HeroCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_fold.change(expanded);
}

bool HeroCard::isCardMoving() const
{
    return m_fold.isMoving();
}

void HeroCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_fold.ownerHidden();
}

void HeroCard::togglePrep()
{
    const bool opened = !m_expanded;
    setExpanded(opened);
    emit expandedChanged(opened);
    if (HeroCardContent::generatesOnToggle(opened, m_state.prepState, m_state.hasKavriKey) && m_expansion.onGenerate)
        m_expansion.onGenerate(false);
}

QColor HeroCard::cardColor() const
{
    return Theme::shared().color(HeroCardContent::cardColor(m_isLive));
}

void HeroCard::rebuild()
{
    // Rebuilding may run inside a click of one of the old buttons: the old
    // content goes once that click has returned.
    m_fold.stop();
    m_noteBox = nullptr;
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_join = m_prep = nullptr;
    m_calendar = m_noteCard = m_rating = m_hostBadge = m_people = m_place = nullptr;
    m_preview = nullptr;
    m_actions = m_trailingActions = nullptr;

    const Meeting &meeting = m_state.meeting;
    const Theme &theme = Theme::shared();
    auto *content = new QWidget(this);
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Header: countdown, host badge, time.
    auto *header = new QWidget;
    QHBoxLayout *headerRow = hrow(header, 8);
    m_pill = new StatusPill(meeting.start, m_state.now, m_isLive);
    headerRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    if (HeroCardContent::showsHostBadge(meeting)) {
        m_hostBadge = new HostBadge(false);
        headerRow->addWidget(m_hostBadge, 0, Qt::AlignVCenter);
    }
    headerRow->addStretch(1);
    headerRow->addWidget(new MeetingText(HeroCardContent::timeText(meeting), Theme::font(12, QFont::Medium),
                                         Theme::Color::secondaryLabel),
                         0, Qt::AlignVCenter);
    column->addWidget(header);

    auto *title = new MeetingText(meeting.title, Theme::font(17, QFont::DemiBold), Theme::Color::label, 2);
    column->addWidget(title);

    const std::vector<Attendee> others = meeting.otherAttendees();
    if (!others.empty()) {
        m_people = new QWidget;
        QHBoxLayout *peopleRow = hrow(m_people, 8);
        peopleRow->addWidget(new AvatarStack(QList<Attendee>(others.begin(), others.end()), 5, 22), 0, Qt::AlignVCenter);
        peopleRow->addWidget(new MeetingText(AttendeeNames::summary(others, 3).value_or(QString()), Theme::font(12),
                                             Theme::Color::secondaryLabel),
                             1, Qt::AlignVCenter);
        column->addWidget(m_people);
    }

    const MeetingPlace place = MeetingPlace::of(meeting);
    if (place.place)
        m_place = new PlaceLink(*place.place, m_state.travel, false, m_services);
    else if (place.link)
        m_place = new LocationLinkView(*place.link, false, m_services);
    if (m_place)
        column->addWidget(m_place);

    if (!m_expanded) {
        auto *preview = new PrepPreview(
            meeting, m_state.prepState, m_state.noteEdit, false, [this] { togglePrep(); },
            [this] {
                if (m_expansion.onGenerate)
                    m_expansion.onGenerate(true);
            });
        if (preview->shown().kind != PrepPreviewContent::Kind::nothing) {
            m_preview = preview;
            column->addWidget(preview);
        } else {
            delete preview;
        }
    }

    auto *actions = new QWidget;
    QHBoxLayout *actionRow = hrow(actions, 8);
    if (meeting.joinURL) {
        const QUrl url = *meeting.joinURL;
        m_join = new PillButton(HeroCardContent::joinTitle(meeting), u"video.fill"_symbol,
                                PillButton::Style::filled(cardColor()), MeetingProvider(url),
                                [this, url] { m_services.openLink(url); });
        // A long service name gives way before the controls on the right do.
        m_join->setShrinkable(true);
        actionRow->addWidget(m_join, 0, Qt::AlignVCenter);
    }
    m_prep = new PillButton(HeroCardContent::prepButtonTitle(m_expanded, m_state.prepState), u"kavri"_symbol,
                            PillButton::Style::subtle(), std::nullopt, [this] { togglePrep(); });
    actionRow->addWidget(m_prep, 0, Qt::AlignVCenter);
    actionRow->addStretch(1);
    // Rating and open-in-calendar keep to the right; when the card is too
    // narrow for them beside the buttons they move to a line of their own.
    auto *trailing = new QWidget;
    QHBoxLayout *trailingRow = hrow(trailing, 8);
    if (HeroCardContent::showsRating(m_expanded, m_state.prepState) && m_expansion.makeRating) {
        m_rating = m_expansion.makeRating(m_state);
        if (m_rating)
            trailingRow->addWidget(m_rating, 0, Qt::AlignVCenter);
    }
    if (meeting.htmlLink) {
        const QUrl url = *meeting.htmlLink;
        m_calendar = new IconButton(u"arrow.up.right"_symbol, MeetingMenuContent::title(MeetingMenuContent::Item::openInCalendar),
                                    24, [this, url] { m_services.openLink(url); });
        trailingRow->addWidget(m_calendar, 0, Qt::AlignVCenter);
    }
    actionRow->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addWidget(actions);
    m_actions = actions;
    m_trailingActions = trailing;

    if (m_expanded && m_expansion.makeNoteCard) {
        m_noteCard = m_expansion.makeNoteCard(m_state);
        if (m_noteCard) {
            m_noteBox = new QWidget;
            auto *box = new QVBoxLayout(m_noteBox);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(m_noteCard);
            column->addWidget(m_noteBox);
        }
    }

    m_layout->addWidget(content);
    placeTrailingActions();
    setAccessibleName(meeting.title);
    updateGeometry();
    update();
    Q_UNUSED(theme);
}

void HeroCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTrailingActions();
}

void HeroCard::placeTrailingActions()
{
    if (!m_actions || !m_trailingActions || !m_content)
        return;
    auto *actionRow = static_cast<QHBoxLayout *>(m_actions->layout());
    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    const QMargins margins = column->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    // The join button counts at its narrowest: its title is cut before the
    // rating and the calendar button leave for a line of their own.
    int needed = m_trailingActions->sizeHint().width();
    for (QWidget *button : {static_cast<QWidget *>(m_join), static_cast<QWidget *>(m_prep)})
        if (button)
            needed += button->minimumSizeHint().width() + actionRow->spacing();
    const bool inRow = actionRow->indexOf(m_trailingActions) >= 0;
    const bool fits = needed <= room;
    if (fits == inRow)
        return;
    if (fits) {
        column->removeWidget(m_trailingActions);
        actionRow->addWidget(m_trailingActions, 0, Qt::AlignVCenter);
    } else {
        actionRow->removeWidget(m_trailingActions);
        column->insertWidget(column->indexOf(m_actions) + 1, m_trailingActions, 0, Qt::AlignRight);
    }
}

void HeroCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = cardColor();
    fill.setAlphaF(0.09f);
    QColor border = cardColor();
    border.setAlphaF(0.18f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawPath(shape);
}
