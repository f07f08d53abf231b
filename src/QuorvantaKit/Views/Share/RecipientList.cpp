/*
 * Shows the state's results as a scrolling card with a shadow painted by hand. An inner widget
 * paints the rows and turns the pointer into hoverEntered, hoverLeft and pick on the state; the
 * outer one paints the card behind it and does the geometry. Both read the results from the state
 * at each use, so place has to run again when their number changes, while refresh is enough for a
 * repaint. Painting, rowAt and rowRect each work out row positions from listPadding and rowHeight
 * and must keep agreeing.
 */
#include "Views/Share/RecipientList.h"

#include "Presentation/RecipientFieldState.h"
#include "Presentation/Theme.h"
#include "Views/Share/RecipientAvatar.h"
#include "Views/Share/ShareAvatars.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace {
constexpr int rowPadding = 16;
constexpr int recipientRowSpacing = 16;
constexpr int avatarSize = 20;

// The rows, drawn in one widget: only the rows in view are painted.
class Rows final : public QWidget {
public:
    Rows(RecipientFieldState &state, ShareAvatars *avatars) : m_state(&state), m_avatars(avatars)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

    // Takes a point in this widget's own coordinates and looks at y alone. The top padding and
    // anything below the last row give -1.
    int rowAt(const QPoint &point) const
    {
        if (!m_state)
            return -1;
        const int y = point.y() - RecipientFieldState::listPadding;
        // Tested before the division, which rounds toward zero: with y = -1 it would land on row
        // 0.
        if (y < 0)
            return -1;
        const int index = y / RecipientFieldState::rowHeight;
        return index < int(m_state->results().size()) ? index : -1;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_state)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme &theme = Theme::shared();
        const QColor ink = theme.color(Theme::Color::label, 0.9);
        const QFont font = RecipientList::nameFont();
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        const auto results = m_state->results();
        const int height = RecipientFieldState::rowHeight;
        // Both ends are held to the results. With no results last is -1, and a dirty area wholly
        // below the rows puts first past last; in both cases the loop draws nothing.
        const int first = std::max(0, (event->rect().top() - RecipientFieldState::listPadding) / height);
        const int last = std::min(int(results.size()) - 1, (event->rect().bottom() - RecipientFieldState::listPadding) / height);
        for (int i = first; i <= last; ++i) {
            const auto &destination = results[size_t(i)];
            const QRectF row(0, RecipientFieldState::listPadding + i * height, width(), height);
            if (m_state->isTinted(i, destination.id))
                painter.fillRect(row, theme.color(Theme::Color::label, 0.08));
            const QRectF avatar(rowPadding, row.top() + (height - avatarSize) / 2.0, avatarSize, avatarSize);
            RecipientAvatar::paint(painter, avatar, destination, m_avatars, 17, ink);
            const qreal x = avatar.right() + recipientRowSpacing;
            // A widget too narrow for the avatar and the paddings would otherwise give the box a
            // negative width.
            const QRectF nameBox(x, row.top(), std::max(0.0, width() - x - rowPadding), height);
            painter.setPen(ink);
            painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(destination.name, Qt::ElideRight, nameBox.width()));
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override { hoverAt(event->position().toPoint()); }

    // Ends the hover that hoverAt last reported; without it the state would not hear that the
    // pointer has gone.
    void leaveEvent(QEvent *) override
    {
        if (m_state && m_hoveredId)
            m_state->hoverLeft(*m_hoveredId);
        m_hoveredId.reset();
    }

    // The default handler would ignore the press and pass it on to the parent widgets.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    // The row under the pointer at release is picked, whichever one was pressed; letting go above
    // or below the rows picks nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_state || event->button() != Qt::LeftButton)
            return;
        const int index = rowAt(event->position().toPoint());
        const auto results = m_state->results();
        if (index >= 0 && index < int(results.size()))
            m_state->pick(results[size_t(index)]);
    }

private:
    void hoverAt(const QPoint &point)
    {
        if (!m_state)
            return;
        const int index = rowAt(point);
        const auto results = m_state->results();
        const std::optional<QString> id =
            index >= 0 ? std::optional<QString>(results[size_t(index)].id) : std::nullopt;
        // Compared by id, not by index: moves within one row report nothing, while a different
        // result at the same index counts as a new row.
        if (id == m_hoveredId)
            return;
        // Into the new row first, then out of the old one: the state keeps
        // the new row hovered whichever order the two arrive in.
        if (id)
            m_state->hoverEntered(*id);
        if (m_hoveredId)
            m_state->hoverLeft(*m_hoveredId);
        m_hoveredId = id;
    }

    QPointer<RecipientFieldState> m_state;
    QPointer<ShareAvatars> m_avatars;
    std::optional<QString> m_hoveredId;
};
} // namespace

RecipientList::RecipientList(RecipientFieldState &state, ShareAvatars *avatars, QWidget *parent)
    : QWidget(parent), m_state(&state), m_avatars(avatars)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Recipients"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // place sizes the rows itself; a resizable scroll area would fit them to its viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, as setWidget makes the scroll area the owner.
    m_rows = new Rows(state, avatars);
    m_scroll->setWidget(m_rows);
    // The scroll area fills its widget by default; the card shows through.
    m_rows->setAutoFillBackground(false);
    if (avatars)
        connect(avatars, &ShareAvatars::arrived, m_rows, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QRect RecipientList::cardRect() const
{
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

QFont RecipientList::nameFont()
{
    return Theme::font(13);
}

// Puts the card's top left at `corner`; the widget itself starts shadowMargin further up and left
// to leave space for the shadow. `room` is the height the card may take, and rows beyond it are
// reached by scrolling.
void RecipientList::place(const QPoint &corner, int room)
{
    const int count = m_state ? int(m_state->results().size()) : 0;
    // No shorter than one row, which then scrolls.
    const int height = std::min(RecipientFieldState::listHeight(count),
                                std::max(room, RecipientFieldState::listHeight(1)));
    setGeometry(corner.x() - shadowMargin, corner.y() - shadowMargin, RecipientFieldState::listWidth + 2 * shadowMargin,
                height + 2 * shadowMargin);
    const QRect card = cardRect();
    // Inset by the border so the rows never cover it.
    m_scroll->setGeometry(card.adjusted(1, 1, -1, -1));
    // Both sizes leave out the card's border, 1 on each side.
    m_rows->resize(card.width() - 2, RecipientFieldState::rowHeight * count + 2 * RecipientFieldState::listPadding - 2);
}

// Takes a point in the rows widget's coordinates, whereas rowRect answers in the list's own. The
// cast relies on the constructor having put a Rows into m_rows.
int RecipientList::rowAt(const QPoint &point) const
{
    return static_cast<Rows *>(m_rows)->rowAt(point);
}

QRect RecipientList::rowRect(int index) const
{
    const QRect inRows(0, RecipientFieldState::listPadding + index * RecipientFieldState::rowHeight, m_rows->width(),
                       RecipientFieldState::rowHeight);
    // The mapping includes the scroll position, so the result moves as the list scrolls and can
    // lie outside the card.
    return QRect(m_rows->mapTo(this, inRows.topLeft()), inRows.size());
}

// Scrolls no further than needed, up for a row above the view and down for one below. With a view
// 100 high at position 0 and a row ending at 130, the bar goes to 30.
void RecipientList::reveal(int index)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int top = RecipientFieldState::listPadding + index * RecipientFieldState::rowHeight - 1;
    const int bottom = top + RecipientFieldState::rowHeight;
    const int viewHeight = m_scroll->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewHeight)
        bar->setValue(bottom - viewHeight);
}

void RecipientList::refresh()
{
    m_rows->update();
    update();
}

void RecipientList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::shared();
    // shadowMargin has to hold the widest ring, which reaches 10 beyond the card and, with the
    // offset, 14 below it; anything past the margin is cut off at the widget's edge.
    const QRectF card = QRectF(cardRect());
    // A soft shadow under the card, offset 4 down: rings fading outwards.
    for (int i = 10; i >= 1; --i) {
        // Each shape is filled, not hollow, so the darkness builds up toward the card. The weights
        // 1 to 10 add up to 55, so the alphas together come near 0.15 before each is cut to a
        // whole number: at i = 1, 6.95 becomes 6.
        QPainterPath ring;
        ring.addRoundedRect(card.translated(0, 4).adjusted(-i, -i, i, i), 8 + i, 8 + i);
        painter.fillPath(ring, QColor(0, 0, 0, int(255 * 0.15 * (11 - i) / 55.0)));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    // Has to follow the rings, as it covers the part of them that lies under the card.
    painter.fillPath(shape, theme.color(Theme::Color::windowBackground));
    QPainterPath border;
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.setPen(QPen(theme.color(Theme::Color::label, 0.12), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}
