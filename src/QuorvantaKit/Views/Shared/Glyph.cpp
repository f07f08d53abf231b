/*
 * Draws a named symbol or the mark, as a widget, straight into another painter, or into a pixmap
 * or image. paint() is the shared core: paintEvent() and pixmap() both go through it, and it picks
 * between KavriMark and the drawings of SymbolIcons by name. templateImage() draws on its own, at
 * a fixed ratio of 2 and in black. The widget reads the theme's colour at each paint unless a
 * colour was set.
 */
#include "Views/Shared/Glyph.h"

#include "Presentation/KavriMarkContent.h"
#include "Presentation/Theme.h"
#include "Views/Shared/KavriMark.h"
#include "Views/Shared/SymbolIcons.h"

#include <QPainter>

#include <cmath>

Glyph::Glyph(const QString &name, qreal size, QFont::Weight weight, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_weight(weight)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
    if (KavriMarkContent::isMark(name))
        setAccessibleName(KavriMarkContent::accessibleName());
}

void Glyph::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // A mark and a symbol of the same size can have different frames, so the layout has to ask
    // again.
    updateGeometry();
    update();
}

void Glyph::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

QSize Glyph::sizeHint() const
{
    const QSizeF size = frame(m_name, m_size);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).expandedTo(QSize(1, 1));
}

// Size 12 gives 14.4, rounded up to 15.
qreal Glyph::symbolSide(qreal size)
{
    // Our drawings keep a margin of a twelfth of their square, so a square a
    // little larger than the point size matches the text of that size.
    return std::ceil(size * 1.2);
}

QSizeF Glyph::frame(const QString &name, qreal size)
{
    if (KavriMarkContent::isMark(name)) {
        const qreal side = KavriMarkContent::frameSide(size);
        return {side, side};
    }
    const qreal side = symbolSide(size);
    return {side, side};
}

// The box gives only the centre; the drawn size comes from `size`, so a glyph can reach beyond a
// small box. The mark makes no use of `secondary`.
void Glyph::paint(QPainter &painter, const QString &name, const QRectF &box, qreal size, const QColor &color,
                  const std::optional<QColor> &secondary)
{
    if (KavriMarkContent::isMark(name)) {
        QRectF frame(QPointF(), Glyph::frame(name, size));
        frame.moveCenter(box.center());
        KavriMark::paint(painter, frame, color, KavriMarkContent::isLayered(size));
        return;
    }
    const qreal side = symbolSide(size);
    QRectF square(0, 0, side, side);
    square.moveCenter(box.center());
    // Whole device pixels keep thin strokes sharp.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // At ratio 2 a left edge of 4.3 is 8.6 device pixels, rounded to 9 and drawn at 4.5.
    square.moveTopLeft(QPointF(std::round(square.left() * ratio) / ratio, std::round(square.top() * ratio) / ratio));
    const QPixmap pixmap = secondary ? SymbolIcons::palette(name, side, color, *secondary, ratio)
                                     : SymbolIcons::tinted(name, side, color, ratio);
    if (!pixmap.isNull())
        painter.drawPixmap(square.topLeft(), pixmap);
}

QPixmap Glyph::pixmap(const QString &name, qreal side, qreal size, const QColor &color, qreal devicePixelRatio)
{
    // `side` is in logical units: 16 at ratio 1.5 makes 24 × 24 pixels.
    QPixmap pixmap((QSizeF(side, side) * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, name, QRectF(0, 0, side, side), size, color);
    }
    return pixmap;
}

QImage Glyph::templateImage(const QString &name, qreal pointSize)
{
    const bool mark = KavriMarkContent::isMark(name);
    // An unknown name yields a null image, not a blank one.
    if (!mark && !SymbolIcons::contains(name))
        return {};
    const int pixels = int(std::lround(pointSize * 2));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2.0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, pointSize, pointSize);
    // Either drawing gets the whole square here, without the enlargement of symbolSide().
    if (mark)
        KavriMark::paint(painter, box, Qt::black, true);
    else
        painter.drawPixmap(box, SymbolIcons::tinted(name, pointSize, Qt::black, 2.0), QRectF(0, 0, pixels, pixels));
    return image;
}

void Glyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.value_or(Theme::shared().color(Theme::Color::secondaryLabel));
    paint(painter, m_name, rect(), m_size, color, m_secondaryColor);
}

void Glyph::setSecondaryColor(std::optional<QColor> color)
{
    if (color == m_secondaryColor)
        return;
    m_secondaryColor = color;
    update();
}
