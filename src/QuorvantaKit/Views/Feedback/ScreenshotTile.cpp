#include "Views/Feedback/ScreenshotTile.h"

#include "Presentation/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int buttonSide = 16;

// The round remove button: a white cross on a dark disc that reads on any picture.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(buttonSide, buttonSide);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(ScreenshotTile::tr("Remove"));
        setAccessibleName(ScreenshotTile::tr("Remove screenshot"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.4); // nothing can be removed while the message is sent
        const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const qreal opacity = isDown() ? 0.8 : (underMouse() ? 0.72 : 0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, opacity));
        painter.drawEllipse(disc);
        QPen cross(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(cross);
        const QPointF c = disc.center();
        const qreal arm = disc.width() * 0.2;
        painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
        painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Theme::shared().color(Theme::Color::accent), 1.5));
            painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }
};

} // namespace

ScreenshotTile::ScreenshotTile(const FeedbackImage &image, int number, QWidget *parent)
    : QWidget(parent), m_image(image), m_remove(new RemoveButton(this))
{
    setFixedSize(sizeHint());
    setAccessibleName(tr("Screenshot %1").arg(number));
    // Its top-trailing corner on the frame's, moved `overhang` right and up.
    m_remove->move(tileWidth - buttonSide + overhang, 0);
    connect(m_remove, &QAbstractButton::clicked, this, [this] { emit removeRequested(m_image); });
}

QSize ScreenshotTile::sizeHint() const
{
    // The frame sits at the bottom left, the button stands out past its top-right corner.
    return {tileWidth + overhang, tileHeight + overhang};
}

void ScreenshotTile::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(0.6);
    const QRectF frame(0, height() - tileHeight, tileWidth, tileHeight);
    QPainterPath shape;
    shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.save();
    painter.setClipPath(shape);
    // Fills the frame with the aspect ratio kept: the overflow is cut off.
    const QSizeF picture = m_image.thumbnail.size();
    if (!picture.isEmpty()) {
        const QSizeF filled = picture.scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(0, 0), filled);
        target.moveCenter(frame.center());
        painter.drawImage(target, m_image.thumbnail);
    }
    painter.restore();
    QColor stroke = theme.color(Theme::Color::label);
    stroke.setAlphaF(0.15);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
