/*
 * Gives the shapes, opacities and sizes needed to draw a mark of two overlapping stars.
 */
#include "Presentation/KavriMarkContent.h"

#include <algorithm>

std::array<KavriMarkContent::Layer, 2> KavriMarkContent::layers(bool layered, qreal curve)
{
    // Across the unit width the rear star spans 0 to 0.875 and the front one 0.1389 to 0.9861, so
    // they overlap in the middle.
    return {{
        {KavriStar{QPointF(0.4375, 0.5), 0.4375, 0.43, curve}, layered ? 0.45 : 1.0},
        {KavriStar{QPointF(0.5625, 0.5), 0.4236, 0.43, curve}, 1.0},
    }};
}

QRectF KavriMarkContent::square(const QRectF &rect)
{
    // The shorter side decides: a 40 by 24 rectangle gives a 24 by 24 square, inset 8 at the left
    // and right.
    const qreal side = std::min(rect.width(), rect.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(rect.center());
    return square;
}

bool KavriMarkContent::isMark(const QString &name)
{
    return name == QLatin1String("kavri");
}

bool KavriMarkContent::isLayered(qreal size)
{
    return size >= 9;
}

qreal KavriMarkContent::frameSide(qreal size)
{
    return size * 1.55;
}

QString KavriMarkContent::accessibleName()
{
    return tr("Kavri");
}
