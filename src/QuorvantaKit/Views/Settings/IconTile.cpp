/*
 * Draws a symbol in white on a rounded square shaded with a tint. The widget looks its tint up in
 * the current theme at each paint, so a theme change needs only a repaint.
 */
#include "Views/Settings/IconTile.h"

#include "Views/Shared/Glyph.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

IconTile::IconTile(const QString &symbol, Theme::Color tint, qreal size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_tint(tint), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize IconTile::sizeHint() const
{
    // Rounds up so that a fractional side is not cut off: 20.5 asks for 21 pixels and is still
    // drawn 20.5 wide.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void IconTile::paint(QPainter &painter, const QRectF &box, const QString &symbol, const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The standard gradient of one colour: a little lighter at the top, the colour at the bottom.
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, tint.lighter(118));
    gradient.setColorAt(1, tint);
    // The corners scale with the box: a side of 32 gives a radius of 7.68.
    const qreal radius = box.width() * 0.24;
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(box, radius, radius);
    Glyph::paint(painter, symbol, box, box.width() * 0.5, Qt::white);
    painter.restore();
}

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_symbol, Theme::shared().color(m_tint));
}
