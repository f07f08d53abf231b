/*
 * Paints the face, a faint ring and the service badge in that order, each over the last. Nothing
 * is cached here: every paint asks the shared photo store for the picture and the theme for its
 * colours, so a loaded photo or a theme change needs only a repaint.
 */
#include "Views/Settings/AccountAvatar.h"

#include "Presentation/AccountAvatarContent.h"
#include "Views/Settings/IconTile.h"
#include "Views/Shared/AvatarPhotos.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// The badge reaches this far beyond the face at the bottom right.
constexpr qreal overhang = 3;
} // namespace

AccountAvatar::AccountAvatar(const QString &name, std::optional<QUrl> photoURL, const QString &badgeSymbol,
                             Theme::Color badgeTint, qreal size, QWidget *parent)
    : QWidget(parent), m_name(name), m_photoURL(std::move(photoURL)), m_badgeSymbol(badgeSymbol),
      m_badgeTint(badgeTint), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(name);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    if (m_photoURL)
        connect(&AvatarPhotos::shared(), &AvatarPhotos::loaded, this, [this](const QUrl &url) {
            // The store is shared and announces every photo it loads; only this account's own
            // calls for a repaint.
            if (url == m_photoURL)
                update();
        });
}

QString AccountAvatar::initial() const
{
    return AccountAvatarContent::initial(m_name);
}

bool AccountAvatar::showsPhoto() const
{
    return m_photoURL && AvatarPhotos::shared().photo(*m_photoURL).has_value();
}

QSize AccountAvatar::sizeHint() const
{
    // Leaves room for the badge beyond the face and rounds up, so nothing is cut off: a size of 40
    // gives 43, and 40.5 gives 44.
    const int side = int(std::ceil(m_size + overhang));
    return {side, side};
}

void AccountAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Theme &theme = Theme::shared();
    const QRectF face(0, 0, m_size, m_size);
    QPainterPath circle;
    circle.addEllipse(face);

    std::optional<QImage> photo;
    if (m_photoURL)
        photo = AvatarPhotos::shared().photo(*m_photoURL);
    // The circular clip must end with the face, since the badge reaches outside the circle;
    // restore() removes it.
    painter.save();
    painter.setClipPath(circle);
    if (photo && !photo->isNull()) {
        // Scaled to fill the circle, centred.
        const QSizeF scaled = QSizeF(photo->size()).scaled(face.size(), Qt::KeepAspectRatioByExpanding);
        // A 200 by 100 photo on a face of 40 scales to 80 by 40 and is centred from x = -20 to 60;
        // the clip hides the rest.
        QRectF target(QPointF(), scaled);
        target.moveCenter(face.center());
        painter.drawImage(target, *photo);
    } else {
        const QColor color = theme.color(AccountAvatarContent::colorName(m_name));
        QLinearGradient gradient(face.topLeft(), face.bottomLeft());
        gradient.setColorAt(0, color.lighter(118));
        gradient.setColorAt(1, color);
        painter.fillRect(face, gradient);
        painter.setPen(Qt::white);
        painter.setFont(Theme::font(m_size * 0.42, QFont::DemiBold));
        painter.drawText(face, Qt::AlignCenter, initial());
    }
    painter.restore();
    // A faint ring inside the edge.
    painter.setPen(QPen(theme.color(Theme::Color::label, 0.08), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards keeps the one-pixel line wholly inside the face.
    painter.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));

    // The badge, bordered in the window colour so it looks cut out of the face.
    const qreal badge = m_size * 0.46;
    // With a size of 40 the badge is 18.4 wide and runs from 24.6 to 43, the edge that sizeHint()
    // allows for.
    const QRectF badgeBox(m_size - badge + overhang, m_size - badge + overhang, badge, badge);
    IconTile::paint(painter, badgeBox, m_badgeSymbol, theme.color(m_badgeTint));
    const qreal border = 1.5;
    const qreal radius = badge * 0.24;
    painter.setPen(QPen(theme.color(Theme::Color::controlBackground), border));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so the border covers the tile's rim without growing past
    // it.
    painter.drawRoundedRect(badgeBox.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
}
