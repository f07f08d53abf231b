#pragma once

#include <QScrollArea>

// One of the popup's two vertical scroll areas (the agenda, the search
// results): no frame, no horizontal scrolling, and clear, so the popup's own
// background shows. The popup fixes its height from what the content reports
// and the screen, which may be less than a scroll bar's usual minimum. Its
// scroll bar lies over the content, so the content is as wide as the area
// whether or not it scrolls.
class PopoverScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PopoverScrollArea(QWidget *content, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

private:
    void pointerLeftScrolledRows();
};
