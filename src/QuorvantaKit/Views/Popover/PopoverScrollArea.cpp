#include "Views/Popover/PopoverScrollArea.h"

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
}

QSize PopoverScrollArea::minimumSizeHint() const
{
    return {QScrollArea::minimumSizeHint().width(), 0};
}
