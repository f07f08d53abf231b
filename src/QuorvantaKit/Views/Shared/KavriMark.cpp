/*
 * Paints the star layers of the mark, both for the widget itself and, through the static paint(),
 * for any painter handed in. An unset colour is resolved at paint time, so the widget follows the
 * theme without storing its colour.
 */
#include "Views/Shared/KavriMark.h"

#include "Presentation/KavriMarkContent.h"
#include "Presentation/Theme.h"

#include <QPainter>

KavriMark::KavriMark(bool layered, qreal curve, QWidget *parent) : QWidget(parent), m_layered(layered), m_curve(curve)
{
    setAccessibleName(KavriMarkContent::accessibleName());
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void KavriMark::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

void KavriMark::paint(QPainter &painter, const QRectF &rect, const QColor &color, bool layered, qreal curve)
{
    const QRectF square = KavriMarkContent::square(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto &layer : KavriMarkContent::layers(layered, curve)) {
        QColor fill = color;
        // The layer's opacity scales the colour's own alpha instead of replacing it: a colour at
        // 0.5 with a layer at 0.4 is filled at 0.2.
        fill.setAlphaF(float(color.alphaF() * layer.opacity));
        painter.setBrush(fill);
        painter.drawPath(layer.star.path(square));
    }
    painter.restore();
}

void KavriMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_color.value_or(Theme::shared().color(Theme::Color::label)), m_layered, m_curve);
}
