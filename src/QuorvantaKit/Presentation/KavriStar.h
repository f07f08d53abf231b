#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// One four-pointed star of the AI mark, in unit coordinates of its drawing
// rectangle: its tips at `halfWidth` / `halfHeight` from `center`, its sides
// cubic curves whose control points lie on the axes at `curve` of the
// half-extent from the centre (1 gives straight sides, below 1 the sides bow
// inward).
struct KavriStar {
    QPointF center;
    qreal halfWidth = 0;
    qreal halfHeight = 0;
    qreal curve = 0.3;

    // The closed outline in `rect`: top, right, bottom and left tip, clockwise.
    QPainterPath path(const QRectF &rect) const;

    bool operator==(const KavriStar &) const = default;
};
