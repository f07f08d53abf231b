#pragma once

#include "AppUI/PopoverRoot.h"
#include "AppUI/PopupHost.h"
#include "Presentation/StatusItemContent.h"

#include <QColor>
#include <QDBusConnection>
#include <QPixmap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppModel;
class PrivateIconFolder;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class StatusNotifierItem;
class UserDefaults;

// The app's tray item and the popup that opens from it. It draws the item
// from the model (which meeting is live or next, the Google sign-in, an
// unseen daily brief), opens and closes the popup and hosts its root view.
//
// The item is a StatusNotifierItem where a panel hosts those; else an X11
// tray icon; with no tray at all the popup is an ordinary window that opens
// at start and whenever the app is launched again. The choice is made at
// start and again when the panel's watcher comes or goes, never two at once.
class StatusItemController final : public QObject {
    Q_OBJECT
public:
    enum class Tray { statusNotifier, x11, none };

    struct Dependencies {
        UserDefaults *defaults = nullptr;
        // The tray item's own connection to the session bus, and how to make
        // a new one when the bus drops it.
        QDBusConnection bus = QDBusConnection::sessionBus();
        std::function<QDBusConnection()> reconnect;
        // A symbol drawn as a square of `side` pixels in a colour.
        std::function<QPixmap(const QString &symbol, int side, const QColor &color)> symbolImage;
        // The colour the panel asks its tray symbols to be drawn in, where it
        // tells one (X11 trays publish it with their panel's theme).
        std::function<std::optional<QColor>()> panelColor;
        // The symbols' colour where the panel tells none: the images are then
        // a fallback, and a symbol with a theme icon goes by that icon's
        // symbolic name, which the host draws in its own colour.
        std::function<QColor()> iconColor;
        // Whether the desktop's icon theme has an icon of that name.
        std::function<bool(const QString &name)> themeHasIcon;
        PopoverRoot::Factory root;
        // Whether a panel hosts StatusNotifierItems (by default: asked on the
        // item's connection; standard()'s takes the answer asked ahead by
        // connectStandardBusAhead() once); whether an X11 tray exists.
        std::function<bool()> statusNotifierHost;
        std::function<bool()> x11Tray;
        // The pointer's position where the platform tells it (X11), else none.
        std::function<std::optional<QPoint>()> pointer;
        // Where the item's images are written for panels that load icons by
        // name: a private folder in the first usable of these folders.
        QStringList iconBases;
        // The user's time zone, for the clock times in the title.
        std::function<QTimeZone()> timeZone;
        // Half of one pulse of the brief dot.
        std::chrono::milliseconds pulseHalf{1200};
        // A steady clock: how long ago a press closed the popup.
        std::function<std::chrono::steady_clock::time_point()> monotonicNow = &std::chrono::steady_clock::now;
        // Whether a mouse button is down (the popup is closing on a press).
        std::function<bool()> mouseButtonDown;
        // How long the popup's window and views are kept after it closes: an
        // opening within that time shows them as they are; after it they are
        // released, and the next opening makes them anew.
        std::chrono::milliseconds keepClosedPopup{std::chrono::seconds(60)};
    };
    // The desktop's own; a caller changes what it needs of them.
    static Dependencies standard();
    // Opens the tray's own bus connection, which standard() takes, on a
    // worker thread and asks the panel there whether it hosts tray items:
    // both wait for answers, and the launch's other work need not wait with them.
    static void connectStandardBusAhead();

    // Sizes of the item's pixmaps.
    static const QList<int> &pixmapSizes();
    static constexpr int pulseCount = 5;

    StatusItemController(AppModel &model, Dependencies dependencies);
    ~StatusItemController() override;

    // Opens the popup beside the item (nothing when it is open).
    void show(const std::optional<QPoint> &hint = std::nullopt);
    // The item's click: closes the popup when it is shown, else opens it.
    // A click that comes right after a press closed the popup (the press on
    // the icon closed it) leaves it closed.
    void togglePopover(const std::optional<QPoint> &hint = std::nullopt);
    static constexpr std::chrono::milliseconds closingClick{400};
    void closePopover();
    bool isPopoverShown() const;

    // Redraws the item from the model now.
    void updateButton();

    // The item is in the tray: the panel took its registration, or the tray
    // has no registration to wait for, or a second passed without an answer.
    bool isItemShown() const { return m_itemShown; }

    // --- For tests and the process entry ---
    Tray tray() const { return m_tray; }
    StatusNotifierItem *statusNotifierItem() const { return m_sni.get(); }
    QSystemTrayIcon *x11TrayIcon() const { return m_x11.get(); }
    PopupHost &popup() { return ensurePopup(); }
    // Whether the popup's window and views exist now (made at an opening,
    // released a while after a closing).
    bool holdsPopup() const { return m_popup != nullptr; }
    const std::optional<StatusItemContent> &shown() const { return m_shown; }
    bool briefDotShown() const { return m_dotOpacity.has_value(); }
    // The item's image at a size as currently drawn (with the brief dot).
    QImage image(int size) const;
    // The colour the item's symbols are drawn in now.
    QColor symbolColor() const;
    // Where the item's images are written; empty when no folder was usable.
    QString iconFolder() const;
    // The menu rows' ids.
    enum MenuRow { rowTitle = 1, rowSeparator1, rowSettings, rowUpdates, rowSeparator2, rowQuit };

signals:
    // The tray menu's commands.
    void settingsRequested();
    void checkForUpdatesRequested();
    void quitRequested();
    void trayChanged(Tray tray);
    // Once, when isItemShown() becomes true.
    void itemShown();

private slots:
    // Redraws on a later pass of the event loop, once for a burst of changes.
    void scheduleUpdate();
    // The bus dropped the item's connection: a new item on a new connection.
    void reconnectTray();

private:
    void markItemShown();
    void chooseTray();
    void useTray(Tray tray);
    void updateBriefDot(bool show);
    void pulseStep();
    void pushIcon();
    void pushTitle();
    void pushMenu();
    // What a menu row does, from either tray's menu.
    void menuRowChosen(int id);
    QImage image(int size, const QColor &color) const;
    QString writeIconFile(const QString &name, const QImage &image);
    void popupClosed();
    // Releases the closed popup's window and views and gives their memory back.
    void releasePopup();
    PopupHost &ensurePopup();
    PopupHost::Mode popupMode() const;
    std::optional<QRect> anchorFor(const std::optional<QPoint> &hint);

    AppModel &m_model;
    Dependencies m_deps;
    std::unique_ptr<PopupHost> m_popup;
    std::unique_ptr<StatusNotifierItem> m_sni;
    std::unique_ptr<QSystemTrayIcon> m_x11;
    std::unique_ptr<QMenu> m_x11Menu;
    Tray m_tray = Tray::none;
    bool m_trayChosen = false;
    bool m_itemShown = false;
    bool m_updateQueued = false;
    std::optional<StatusItemContent> m_shown;
    // The dot's opacity while it is shown.
    std::optional<qreal> m_dotOpacity;
    int m_pulseStep = 0;
    std::optional<std::chrono::steady_clock::time_point> m_pressClosedPopupAt;
    QTimer *m_pulseTimer = nullptr;
    QTimer *m_releaseTimer = nullptr;
    std::unique_ptr<PrivateIconFolder> m_iconFolder;
    // Folder of each image written, by image name.
    QHash<QString, QString> m_writtenIcons;
    // The last anchor a click of the host gave: the item's place for
    // openings that come without one (a second start, the menu, an alert).
    std::optional<QRect> m_lastAnchor;
    // Wait before the next try to reach the bus again.
    std::chrono::milliseconds m_reconnectDelay{1000};
};
