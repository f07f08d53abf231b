#pragma once

#include "Services/Slack/SlackShareDestination.h"

#include <QColor>
#include <QRectF>

class QPainter;
class ShareAvatars;

// A destination's picture, or its kind icon where it has none or while the
// picture has not arrived (for good when it can't be fetched).
namespace RecipientAvatar {

// Draws into the square `box`: the picture filling it, clipped to a rounded
// rectangle of radius 4, else the kind symbol at `symbolSize` in `color`.
// A picture not yet asked for starts its fetch.
void paint(QPainter &painter, const QRectF &box, const SlackShare::Destination &destination, ShareAvatars *avatars,
           qreal symbolSize, const QColor &color);

} // namespace RecipientAvatar
