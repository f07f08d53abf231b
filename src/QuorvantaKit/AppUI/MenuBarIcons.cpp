/*
 * Draws the free-day calendar face as a black, antialiased image whose transparency carries the
 * shape. A small grid helper turns design coordinates on an 18-unit square into logical pixels, so
 * one set of numbers serves every size. Painting order matters: body and header come first, then
 * the rings cut their gaps out of them, and the face goes on last.
 */
#include "AppUI/MenuBarIcons.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace MenuBarIcons {

namespace {

// Draws on an 18-unit grid measured from the lower-left corner, y growing upwards.
class Grid {
public:
    Grid(QPainter &painter, qreal size) : m_painter(painter), m_unit(size / 18.0), m_size(size) {}

    // Flips y, since Qt counts downwards: at size 36 a unit is 2 pixels, so (1.75, 14.5) lands at
    // (3.5, 7).
    QPointF point(qreal x, qreal y) const { return {x * m_unit, m_size - y * m_unit}; }
    qreal length(qreal value) const { return value * m_unit; }
    // A rectangle given by its lower-left corner and size in grid units.
    QRectF rect(qreal x, qreal y, qreal width, qreal height) const
    {
        return QRectF(point(x, y + height), QSizeF(length(width), length(height)));
    }
    void stroke(const QPainterPath &path, qreal width, Qt::PenCapStyle cap = Qt::FlatCap)
    {
        QPen pen(Qt::black, length(width), Qt::SolidLine, cap, Qt::MiterJoin);
        m_painter.strokePath(path, pen);
    }
    // An arc counter-clockwise from start to end degrees, 0° pointing right.
    QPainterPath arc(qreal cx, qreal cy, qreal radius, qreal start, qreal end) const
    {
        const QRectF box(point(cx - radius, cy + radius), QSizeF(length(2 * radius), length(2 * radius)));
        QPainterPath path;
        path.arcMoveTo(box, start);
        // Qt wants a sweep here, not an end angle: the mouth's 212 to 328 becomes 116, centred on
        // 270°, the bottom of the circle.
        path.arcTo(box, start, end - start);
        return path;
    }
    QPainterPath line(qreal x1, qreal y1, qreal x2, qreal y2) const
    {
        QPainterPath path(point(x1, y1));
        path.lineTo(point(x2, y2));
        return path;
    }

private:
    QPainter &m_painter;
    qreal m_unit;
    qreal m_size;
};

} // namespace

QImage freeDay(FreeStyle style, qreal size, qreal devicePixelRatio)
{
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Must precede the painter, which then works in logical pixels, as the grid does.
    image.setDevicePixelRatio(devicePixelRatio);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Grid grid(painter, size);
    const bool band = style != FreeStyle::outline;

    // Body.
    QPainterPath body;
    const QRectF bodyRect = grid.rect(1.75, 1.5, 14.5, 13);
    body.addRoundedRect(bodyRect, grid.length(3), grid.length(3));
    grid.stroke(body, 1.5);

    // Header.
    if (band) {
        painter.save();
        // Keeps the band's square top corners inside the body's rounded ones.
        painter.setClipPath(body);
        painter.fillRect(grid.rect(1.75, 11.25, 14.5, 14.5 - 11.25), Qt::black);
        painter.restore();
    } else {
        grid.stroke(grid.line(1.75, 11.25, 16.25, 11.25), 1.3);
    }

    // Binder rings, with a gap erased around each through the band and outline.
    for (qreal x : {6.0, 12.0}) {
        const QPainterPath ring = grid.line(x, 13.4, x, 16.6);
        if (band) {
            // Clear removes coverage whatever the pen's colour. The 3.2 stroke leaves 0.85 units
            // free on either side of the 1.5 ring; without the switch back, the ring itself would
            // be erased too.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            grid.stroke(ring, 3.2, Qt::RoundCap);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        grid.stroke(ring, 1.5, Qt::RoundCap);
    }

    // Eyes.
    if (style == FreeStyle::happy) {
        // Sweeping 20° to 160° passes over the top, so each eye is an upward bow.
        grid.stroke(grid.arc(6.4, 7.4, 1.15, 20, 160), 1.25, Qt::RoundCap);
        grid.stroke(grid.arc(11.6, 7.4, 1.15, 20, 160), 1.25, Qt::RoundCap);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(grid.rect(5.55, 6.95, 1.9, 1.9));
        painter.drawEllipse(grid.rect(10.55, 6.95, 1.9, 1.9));
    }

    // Mouth.
    grid.stroke(grid.arc(9, 6.3, 2.9, 212, 328), 1.4, Qt::RoundCap);
    return image;
}

QString freeDayDescription()
{
    return QCoreApplication::translate("MenuBarIcons", "No more meetings today");
}

} // namespace MenuBarIcons
