/*
 * Keeps the hover flag and the focus ring for flat buttons whose subclasses do the painting.
 * Entering and leaving only set the flag and schedule a repaint; the subclass reads the state back
 * in its own paintEvent() and calls paintFocusRing() there.
 */
#include "Views/Shared/HoverButton.h"

#include "Presentation/Theme.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

HoverButton::HoverButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void HoverButton::paintFocusRing(QPainter &painter, const QPainterPath &shape) const
{
    if (!hasFocus())
        return;
    // The caller goes on painting with the same painter, so its pen and brush must come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::shared().color(Theme::Color::accent), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void HoverButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}
