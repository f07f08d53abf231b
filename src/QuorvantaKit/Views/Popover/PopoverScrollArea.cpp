#include "Views/Popover/PopoverScrollArea.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QScrollBar>

PopoverScrollArea::PopoverScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The popup paints every background; the area and its content stay clear.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // Set after setWidget, which turns it on.
    content->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PopoverScrollArea::pointerLeftScrolledRows);
}

void PopoverScrollArea::pointerLeftScrolledRows()
{
    // The window system reports the pointer leaving a row only when the
    // pointer moves: a row the scrolling took from under a resting pointer is
    // told here, so it drops its hover tint.
    QWidget *content = widget();
    if (!content)
        return;
    const QPoint pointer = QCursor::pos();
    for (QWidget *row : content->findChildren<QWidget *>()) {
        if (!row->testAttribute(Qt::WA_UnderMouse) || row->rect().contains(row->mapFromGlobal(pointer)))
            continue;
        row->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
    }
}

QSize PopoverScrollArea::minimumSizeHint() const
{
    return {QScrollArea::minimumSizeHint().width(), 0};
}
