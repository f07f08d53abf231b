/*
 * Builds a star's outline from four cubic curves, tip to tip, scaling unit coordinates to the
 * given rectangle; one that is not square stretches the star.
 */
#include "Presentation/KavriStar.h"

QPainterPath KavriStar::path(const QRectF &rect) const
{
    const auto at = [&](qreal u, qreal v) { return QPointF(rect.left() + u * rect.width(), rect.top() + v * rect.height()); };
    const qreal cx = center.x(), cy = center.y(), hw = halfWidth, hh = halfHeight, k = curve;
    QPainterPath path;
    path.moveTo(at(cx, cy - hh));
    // The first control point lies on the vertical axis and the second on the horizontal one, so
    // the side meets both tips along the axes and the tips stay pointed.
    path.cubicTo(at(cx, cy - k * hh), at(cx + k * hw, cy), at(cx + hw, cy));
    path.cubicTo(at(cx + k * hw, cy), at(cx, cy + k * hh), at(cx, cy + hh));
    path.cubicTo(at(cx, cy + k * hh), at(cx - k * hw, cy), at(cx - hw, cy));
    path.cubicTo(at(cx - k * hw, cy), at(cx, cy - k * hh), at(cx, cy - hh));
    path.closeSubpath();
    return path;
}
