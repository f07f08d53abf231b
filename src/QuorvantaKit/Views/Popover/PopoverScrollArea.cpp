#include "Views/Popover/PopoverScrollArea.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>

namespace {
// The desktop's style with its scroll bars made transient: thin, over the
// content rather than beside it, shown while the list moves or the pointer
// is on them. The popup is narrow, and a bar beside the content would take
// its width from every card whenever the list is longer than the popup.
class OverlayScrollBarStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // The whole bar lies over the content: the content keeps its width.
        if (metric == PM_ScrollView_ScrollBarOverlap)
            return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *overlayScrollBarStyle()
{
    // One for the process, made from the application's style on first use.
    static QPointer<OverlayScrollBarStyle> style;
    if (!style) {
        style = new OverlayScrollBarStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
} // namespace

PopoverScrollArea::PopoverScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setStyle(overlayScrollBarStyle());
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
