#pragma once

#include "Presentation/PopupPlacement.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

// The window that holds the popup's root view. Beside a tray item it is a
// frameless popup that closes when the user clicks elsewhere or presses
// Escape; on a desktop without a tray it is an ordinary window. It takes the
// root view's preferred size and announces every close, whatever caused it.
// Beside a tray item it opens on the anchor's screen and is placed again,
// from the same anchor and on the same side, whenever its size changes, so a
// growing popup never leaves the screen's free area. It gives the keyboard to
// the root view as it opens. A click on another of the app's windows (an
// alert panel) closes it and reaches that window as well, the first time.
class PopupHost final : public QWidget {
    Q_OBJECT
public:
    enum class Mode {
        popup,  // beside a tray item (X11: placed by us; Wayland: by the compositor)
        window, // no tray: a normal, decorated window
    };

    explicit PopupHost(QWidget *root, Mode mode);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QWidget *root() const { return m_root; }

    // Opens beside the anchor rectangle (the item's icon or a point), or
    // centred on the primary screen without one. Nothing when already shown.
    void open(const std::optional<QRect> &anchor);
    // The anchor of the last opening; none for a centred window.
    const std::optional<QRect> &anchor() const { return m_anchor; }

    // The screens as the placement sees them.
    static std::vector<PopupPlacement::Screen> screens();

signals:
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyFlags();
    // Moves the popup beside its anchor for its current size.
    void place();

    QWidget *m_root;
    Mode m_mode;
    std::optional<QRect> m_anchor;
    // Chosen when the popup is shown with its final size.
    std::optional<PopupPlacement::Side> m_side;
    // Opened and not yet made the active window (a window the compositor or
    // the window manager activates later): the opening's keyboard goes to the
    // root view when it is.
    bool m_awaitingActivation = false;
};
