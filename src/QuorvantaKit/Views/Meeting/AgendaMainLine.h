#pragma once

#include "Views/Shared/HoverButton.h"

// The main line of an agenda row as one click target: its whole rectangle,
// gaps included, reacts; the buttons inside it take their own clicks. It draws
// only its focus ring: the row paints the hover background.
class AgendaMainLine : public HoverButton {
    Q_OBJECT
public:
    explicit AgendaMainLine(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};
