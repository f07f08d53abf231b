/*
 * Draws a destination's picture cropped to fill the box, and falls through to the kind icon when
 * there is no avatar, no store to ask or no picture yet.
 */
#include "Views/Share/RecipientAvatar.h"

#include "Presentation/RecipientFieldState.h"
#include "Views/Share/ShareAvatars.h"
#include "Views/Shared/Glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace RecipientAvatar {

void paint(QPainter &painter, const QRectF &box, const SlackShare::Destination &destination, ShareAvatars *avatars,
           qreal symbolSize, const QColor &color)
{
    if (destination.avatar && avatars) {
        if (const auto picture = avatars->picture(*destination.avatar)) {
            // The clip and the hints must not carry over into the caller's later drawing.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            clip.addRoundedRect(box, 4, 4);
            painter.setClipPath(clip);
            // Scaled to fill the square, the overflow cut evenly on both sides.
            const QSizeF filled = QSizeF(picture->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // A 200 by 100 picture in a 20 by 20 box is scaled to 40 by 20; centred, it sticks out
            // by 10 on the left and right, which the clip removes.
            QRectF target(QPointF(), filled);
            target.moveCenter(box.center());
            painter.drawImage(target, *picture);
            painter.restore();
            return;
        }
    }
    Glyph::paint(painter, RecipientFieldState::icon(destination.kind), box, symbolSize, color);
}

} // namespace RecipientAvatar
