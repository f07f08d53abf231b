#pragma once

#include "Platform/DoNotDisturbProbe.h"

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <vector>

// The do-not-disturb state, read the way the running desktop keeps it:
// - GNOME: GSettings org.gnome.desktop.notifications show-banners (off = on);
// - MATE: GSettings org.mate.NotificationDaemon do-not-disturb;
// - Cinnamon: GSettings org.cinnamon.desktop.notifications
//   display-notifications (off = on);
// - Xfce: xfconf's xfce4-notifyd /do-not-disturb;
// - everywhere: the notification server's Inhibited property (KDE's server
//   has it), dunst's paused property, SwayNotificationCenter's GetDnd and
//   mako's "do-not-disturb" mode (the notification servers of wlroots desktops).
// The desktop's own reader is asked first; the first reader that answers wins.
class DesktopDoNotDisturbProbe final : public DoNotDisturbProbe {
public:
    // `desktop` is XDG_CURRENT_DESKTOP (a colon-separated list of names).
    DesktopDoNotDisturbProbe(QDBusConnection sessionBus, QString desktop);
    ~DesktopDoNotDisturbProbe() override;

    std::optional<bool> isOn() override;

    // The readers tried for a desktop, in order, by name ("gnome", "mate",
    // "cinnamon", "xfconf", "inhibited", "dunst", "swaync", "mako").
    static std::vector<QString> readerOrder(const QString &desktop);

    static constexpr int timeoutMs = 250;

private:
    struct Settings;
    std::optional<bool> read(const QString &reader);

    QDBusConnection m_bus;
    std::vector<QString> m_order;
    std::unique_ptr<Settings> m_settings;
};
