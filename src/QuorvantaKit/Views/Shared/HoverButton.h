#pragma once

#include <QAbstractButton>

class QPainterPath;

// The interface's flat button: no system bezel, reached with Tab, a pointing
// hand under the pointer, a hover flag that follows the pointer, an accent
// ring while it has the keyboard, and a repaint when the colour scheme
// changes. The buttons draw everything else themselves.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverButton(QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }

protected:
    // Under the pointer or pressed: the state the hover tints show.
    bool isHighlighted() const { return m_hovering || isDown(); }
    // Strokes `shape` with the accent ring when the button has the keyboard.
    void paintFocusRing(QPainter &painter, const QPainterPath &shape) const;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
};
