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

    // The screens as the placement sees them.
    static std::vector<PopupPlacement::Screen> screens();

signals:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyFlags();

    QWidget *m_root;
    Mode m_mode;
};
