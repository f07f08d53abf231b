/*
 * Draws a pill with a dot and a short text in the colour of its kind, over a fainter fill of that
 * colour. sizeHint() and paintEvent() share the font and the spacing constants, so a change to the
 * layout in one has to be made in the other.
 */
#include "Views/Settings/StatusBadge.h"

#include "Presentation/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal dot = 6;
constexpr qreal statusBadgeSpacing = 4;
constexpr qreal padX = 8;
constexpr qreal padY = 2;

QFont badgeFont()
{
    return Theme::font(11, QFont::Medium);
}
} // namespace

StatusBadge::StatusBadge(const QString &text, Kind kind, QWidget *parent) : QWidget(parent), m_text(text), m_kind(kind)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void StatusBadge::setBadge(const QString &text, Kind kind)
{
    m_text = text;
    m_kind = kind;
    setAccessibleName(text);
    // A new text can need another width, so the layout must ask for the hint again; update()
    // covers a change of kind alone.
    updateGeometry();
    update();
}

QSize StatusBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    // For a text 40 wide: 16 of padding, 6 for the dot and 4 of spacing make 66.
    const qreal width = padX * 2 + dot + statusBadgeSpacing + metrics.horizontalAdvance(m_text);
    const qreal height = padY * 2 + std::max(dot, metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = StatusBadgeContent::color(m_kind);
    const QRectF bounds = QRectF(rect());
    QColor fill = color;
    // Multiplies the opacities, so a colour that is already translucent gets a fainter fill still.
    fill.setAlphaF(color.alphaF() * StatusBadgeContent::backgroundOpacity(m_kind));
    const qreal radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);

    painter.setBrush(color);
    const QRectF dotRect(padX, (bounds.height() - dot) / 2, dot, dot);
    painter.drawEllipse(dotRect);

    painter.setPen(color);
    painter.setFont(badgeFont());
    // In a badge 66 wide the dot ends at 14, so the text starts at 18 and gets 41, one more than
    // its measured 40.
    const QRectF textRect(dotRect.right() + statusBadgeSpacing, 0, bounds.width() - dotRect.right() - statusBadgeSpacing - padX + 1,
                          bounds.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
