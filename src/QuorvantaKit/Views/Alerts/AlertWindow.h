#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

class AlertPanelView;
class QPropertyAnimation;

// The floating window of one alert panel: frameless, above other windows, on
// every workspace where the window manager allows, and shown without taking
// the keyboard from the window the user works in. Once the user clicks it, it
// takes the keyboard so that Return and Escape reach the panel. It can be
// dragged anywhere on its background.
class AlertWindow final : public QWidget {
    Q_OBJECT
public:
    // Takes the view as its content.
    explicit AlertWindow(AlertPanelView *view);
    ~AlertWindow() override;

    AlertPanelView *view() const { return m_view; }
    // Whether the window may take the keyboard (after a click).
    bool acceptsFocus() const { return m_acceptsFocus; }

    // Shows the window at opacity 0 and fades it in over 0.2 s (at once when
    // motion is reduced), without activating it.
    void present();
    // Brings it to the front and dips its opacity to 0.35 and back (about 0.43 s).
    void flash();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void acceptFocus();
    void joinAllWorkspaces();
    // Whether a compositing manager draws translucent windows (always off X11).
    static bool hasCompositor();

    AlertPanelView *m_view;
    bool m_acceptsFocus = false;
    std::optional<QPoint> m_dragOffset;
    QPropertyAnimation *m_fade = nullptr;
};
