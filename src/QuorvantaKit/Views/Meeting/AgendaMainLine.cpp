/*
 * Makes a button as large as the layout placed inside it, so the row's texts decide its size.
 */
#include "Views/Meeting/AgendaMainLine.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

AgendaMainLine::AgendaMainLine(QWidget *parent) : HoverButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::ArrowCursor);
}

QSize AgendaMainLine::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize();
}

QSize AgendaMainLine::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

void AgendaMainLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ring;
    // The intersection comes down to the rectangle inset by 0.75, which keeps the ring inside the
    // widget, where it isn't clipped.
    ring.addRoundedRect(QRectF(rect()).adjusted(-4, -4, 4, 4).intersected(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75)), 6, 6);
    paintFocusRing(painter, ring);
}
