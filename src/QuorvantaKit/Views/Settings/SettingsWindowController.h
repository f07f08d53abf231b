#pragma once

#include "Presentation/SettingsPanes.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QScrollArea;
class QTabBar;
class QVBoxLayout;
class QWidget;

// The one settings window: built on the first show and kept for the rest of
// the process (closing only hides it), a tab per pane in tab order, each pane
// at 580 wide and its own height, the window resized to the selected pane.
// It reopens on the tab it closed on unless a pane is asked for, records the
// screen "settings.<pane>" for feedback at every switch, and announces each
// time it becomes the active window (`cameForward`) so panes can reload.
// A normal top-level window with a taskbar entry that cannot be maximised;
// Ctrl+W closes it. It stays inside the work area of its screen, and a pane
// taller than that scrolls.
class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    using Pane = SettingsPanes::Pane;
    // Makes a pane's view; called once, on the first show.
    using PaneFactory = std::function<QWidget *()>;

    // The app's own, with the panes of standardPanes().
    static SettingsWindowController &shared();
    // The panes built so far, over the app's model. A new pane is one more entry here.
    static QMap<Pane, PaneFactory> standardPanes();
    // Gives a pane's view its fixed size: the window's width and the pane's
    // height, or the height its content needs at that width when that is more
    // (a desktop font with taller lines), so that no row is squeezed.
    static void fitPane(QWidget *view, Pane pane);

    explicit SettingsWindowController(QMap<Pane, PaneFactory> panes, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // Builds the window when needed, selects `pane` when given (a pane
    // without a view leaves the selection alone), and brings the window forward.
    void show(std::optional<Pane> pane = std::nullopt);

    // Empty until the first show.
    QWidget *window() const { return m_window; }
    QTabBar *tabBar() const { return m_tabs; }
    // The panes with a tab, in tab order.
    QList<Pane> panes() const { return m_order; }
    std::optional<Pane> currentPane() const;
    // The view of a pane, once built.
    QWidget *paneView(Pane pane) const { return m_views.value(pane); }

signals:
    // The settings window became the active window.
    void cameForward();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    // Caps each pane's height to what the work area of the window's screen
    // leaves; a taller pane scrolls.
    void fitToScreen();
    void select(int index);
    void updateIcons();

    QMap<Pane, PaneFactory> m_factories;
    QList<Pane> m_order;
    QMap<Pane, QWidget *> m_views;
    QMap<Pane, QScrollArea *> m_holders;
    QPointer<QWidget> m_window;
    QTabBar *m_tabs = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_shown = nullptr;
};
