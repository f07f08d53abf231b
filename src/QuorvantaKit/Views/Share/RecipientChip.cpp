/*
 * Lays out and paints the chip by hand: picture or icon, then the name, on a rounded fill.
 * setDestination feeds the button text, the accessible name and the size hint. sizeHint and
 * paintEvent measure with the same bold font and the same constants and have to stay in step, or
 * the name would be cut at the hinted size. An arriving picture repaints the chip only if its
 * destination uses that url.
 */
#include "Views/Share/RecipientChip.h"

#include "Presentation/Theme.h"
#include "Views/Share/RecipientAvatar.h"
#include "Views/Share/ShareAvatars.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
QFont nameFont()
{
    return Theme::font(13, QFont::Bold);
}
} // namespace

RecipientChip::RecipientChip(ShareAvatars *avatars, QWidget *parent) : HoverButton(parent), m_avatars(avatars)
{
    // The hint is thus the actual size in a layout, which is why setDestination calls
    // updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(tr("Change"));
    setAccessibleName(tr("Change"));
    if (avatars)
        connect(avatars, &ShareAvatars::arrived, this, [this](const QUrl &url) {
            if (m_destination.avatar == url)
                update();
        });
}

QColor RecipientChip::fill()
{
    return QColor::fromRgbF(0.11f, 0.44f, 0.84f, 0.12f);
}

QColor RecipientChip::ink()
{
    // The light scheme's deep blue would sink into a dark window: a lighter
    // blue of the same hue reads there.
    if (Theme::shared().isDark())
        return QColor::fromRgbF(0.45f, 0.70f, 0.96f);
    return QColor::fromRgbF(0.07f, 0.39f, 0.64f);
}

void RecipientChip::setDestination(const SlackShare::Destination &destination)
{
    m_destination = destination;
    setText(destination.name);
    setAccessibleName(tr("To: %1").arg(destination.name));
    setAccessibleDescription(tr("Change"));
    updateGeometry();
    update();
}

QSize RecipientChip::sizeHint() const
{
    const qreal name = QFontMetricsF(nameFont()).horizontalAdvance(m_destination.name);
    // A name 50.3 wide gives 8 + 16 + 4 + 50.3 + 8 = 86.3, rounded up to 87; rounding down would
    // leave the name too little room.
    return {int(std::ceil(padding + avatarSize + spacing + name + padding)), chipHeight};
}

void RecipientChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QColor background = fill();
    if (isHighlighted())
        background.setAlphaF(0.2f);
    painter.fillPath(shape, background);

    const QRectF avatar(padding, (box.height() - avatarSize) / 2, avatarSize, avatarSize);
    RecipientAvatar::paint(painter, avatar, m_destination, m_avatars, 12, ink());

    painter.setFont(nameFont());
    painter.setPen(ink());
    // The name starts at 8 + 16 + 4 = 28 and ends 8 before the right edge.
    const QRectF nameBox(avatar.right() + spacing, 0, box.width() - avatar.right() - spacing - padding, box.height());
    const QString name = QFontMetricsF(nameFont()).elidedText(m_destination.name, Qt::ElideRight, nameBox.width());
    painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft, name);
    paintFocusRing(painter, shape);
}
