/*
 * Paints a meeting provider's mark either as a bare glyph or on a rounded square, depending on
 * whether BrandColor has a colour for the provider. The widget only keeps the provider, size and
 * inversion; its paint event hands them to the static paint, which also serves callers that have a
 * painter and box of their own. The bare glyph takes its colour from the theme, so a theme change
 * repaints the widget.
 */
#include "Views/Shared/ProviderBadge.h"

#include "Presentation/BrandColor.h"
#include "Presentation/ProviderBadgeContent.h"
#include "Presentation/Theme.h"
#include "Views/Shared/Glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

ProviderBadge::ProviderBadge(MeetingProvider provider, qreal size, bool inverted, QWidget *parent)
    : QWidget(parent), m_provider(provider), m_size(size), m_inverted(inverted)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (ProviderBadgeContent::hasSquare(provider))
        setAccessibleName(provider.name());
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize ProviderBadge::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 18.5 gives a widget of 19, in which
    // paint centres the square of 18.5.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ProviderBadge::paint(QPainter &painter, MeetingProvider provider, const QRectF &box, qreal size, bool inverted,
                          const QColor &foreground)
{
    using Kind = ProviderBadgeContent::Mark::Kind;
    const auto mark = ProviderBadgeContent::mark(provider);
    const auto brand = BrandColor::of(provider);
    // The painter may be a caller's own, so both ways out restore its pen, brush, font and render
    // hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!brand) {
        Glyph::paint(painter, mark.text, box, mark.scale * size, foreground);
        painter.restore();
        return;
    }
    // The square takes its side from size, not from the box: size 20 in a box 30 wide leaves 5
    // free on the left and right.
    QRectF square(0, 0, size, size);
    square.moveCenter(box.center());
    const qreal radius = ProviderBadgeContent::cornerRadius(size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inverted ? QColor(Qt::white) : *brand);
    painter.drawRoundedRect(square, radius, radius);
    const QColor markColor = inverted ? *brand : QColor(Qt::white);
    if (mark.kind == Kind::letter) {
        painter.setFont(Theme::font(mark.scale * size, mark.weight));
        painter.setPen(markColor);
        painter.drawText(square, Qt::AlignCenter, mark.text);
    } else {
        Glyph::paint(painter, mark.text, square, mark.scale * size, markColor);
    }
    painter.restore();
}

void ProviderBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, m_provider, rect(), m_size, m_inverted, Theme::shared().color(Theme::Color::secondaryLabel));
}
