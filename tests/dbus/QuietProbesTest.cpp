// gio first: Qt's `signals` macro breaks its headers.
#include <gio/gio.h>

#include "Platform/DesktopDisplaySleepProbe.h"
#include "Platform/DesktopDoNotDisturbProbe.h"
#include "Platform/SessionScreenLockProbe.h"

#include "testkit/FakeDBusService.h"
#include "testkit/TestEnvironment.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

// logind's alias for the caller's own session, so no session id has to be looked up.
const QString logindSession = QStringLiteral("/org/freedesktop/login1/session/auto");

TEST(SessionScreenLockProbe, ReadsLogindThenTheScreenSaver)
{
    // An empty optional means that the service is not started at all, which differs from a service
    // that answers false.
    struct Case {
        const char *name;
        std::optional<QVariant> lockedHint;
        std::optional<QVariant> saverActive;
        bool locked;
    };
    // An unlocked hint does not settle the matter: in the second row logind says false, the screen
    // saver says true, and the result is locked. A hint of the wrong type counts as no lock, even
    // though the text reads "yes".
    const Case cases[] = {
        {"logind says locked", true, std::nullopt, true},
        {"logind says unlocked, the screen saver is active", false, true, true},
        {"both say unlocked", false, false, false},
        {"no logind, the screen saver is active", std::nullopt, true, true},
        {"neither service", std::nullopt, std::nullopt, false},
        {"a hint that is not a boolean", QStringLiteral("yes"), std::nullopt, false},
    };
    for (const Case &c : cases) {
        // Both fakes are built anew for each row, so a reply set for one row is not carried into
        // the next.
        FakeDBusService logind(QStringLiteral("org.freedesktop.login1"));
        FakeDBusService saver(QStringLiteral("org.freedesktop.ScreenSaver"));
        if (c.lockedHint) {
            logind.setProperty(logindSession, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("LockedHint"),
                               *c.lockedHint);
            // The property is set before the service starts, so the probe finds it in place. A
            // failed start ends the whole test, not just this row.
            ASSERT_TRUE(logind.start());
        }
        if (c.saverActive) {
            saver.setMethodReply(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                                 QStringLiteral("GetActive"), *c.saverActive);
            ASSERT_TRUE(saver.start());
        }
        // The session bus plays the system bus's logind here.
        SessionScreenLockProbe probe(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
        EXPECT_EQ(probe.isLocked(), c.locked) << c.name;
    }
}

TEST(SessionScreenLockProbe, AsksTheLockersOfMateCinnamonAndXfce)
{
    // Each desktop's own locker answers GetActive under its own name, path and
    // interface; logind and the freedesktop locker know nothing of it.
    struct Case {
        const char *service;
        const char *path;
    };
    const Case cases[] = {
        {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
        {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
        {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
    };
    for (const Case &c : cases) {
        // Both answers are tried, since a probe that ignored the locker would still pass with
        // false.
        for (const bool active : {true, false}) {
            FakeDBusService locker(QString::fromLatin1(c.service));
            // The bus name and the interface are the same string for these lockers, so c.service
            // is passed for both.
            locker.setMethodReply(QString::fromLatin1(c.path), QString::fromLatin1(c.service), QStringLiteral("GetActive"),
                                  active);
            ASSERT_TRUE(locker.start()) << c.service;
            SessionScreenLockProbe probe(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
            EXPECT_EQ(probe.isLocked(), active) << c.service;
            // False is also the result when nobody answers, so the call count proves that the
            // locker was really asked, and asked just once.
            EXPECT_EQ(locker.calls(), 1) << c.service;
        }
    }
}

TEST(DesktopDisplaySleepProbe, ReadsTheCompositorsPowerSaveMode)
{
    struct Case {
        const char *name;
        std::optional<QVariant> mode;
        bool asleep;
    };
    // Mode 0 is a lit display, while 1 and 3 both count as asleep. A negative mode, a value that
    // is no number and a missing compositor all read as awake, so an unclear answer does not
    // report sleep.
    const Case cases[] = {
        {"on", 0, false},
        {"standby", 1, true},
        {"off", 3, true},
        {"unknown", -1, false},
        {"not a number", QStringLiteral("off"), false},
        {"no compositor", std::nullopt, false},
    };
    for (const Case &c : cases) {
        // Started only when the row has a mode; otherwise the name has no owner on the bus, which
        // is the "no compositor" row.
        FakeDBusService mutter(QStringLiteral("org.gnome.Mutter.DisplayConfig"));
        if (c.mode) {
            mutter.setProperty(QStringLiteral("/org/gnome/Mutter/DisplayConfig"), QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                               QStringLiteral("PowerSaveMode"), *c.mode);
            ASSERT_TRUE(mutter.start());
        }
        // No X display: only the compositor can tell.
        DesktopDisplaySleepProbe probe(QDBusConnection::sessionBus(), QByteArray{});
        EXPECT_EQ(probe.isAsleep(), c.asleep) << c.name;
    }
}

// One desktop's boolean setting, put back to its default at the end.
class BooleanSetting {
public:
    // g_settings_new aborts the program when the schema is not installed, so both schemas used
    // below must be present. GSettings picks its backend once per process, so GSETTINGS_BACKEND
    // has to be set before the first of these objects is built. The key is kept as a bare pointer
    // and must outlive the object, as a string literal does.
    BooleanSetting(const char *schema, const char *key) : m_settings(g_settings_new(schema)), m_key(key) {}
    ~BooleanSetting()
    {
        // The memory backend is shared by the whole process, so without the reset a value set for
        // one row would still hold in the next. It must come before the unref, which gives up the
        // object.
        g_settings_reset(m_settings, m_key);
        g_object_unref(m_settings);
    }
    void set(bool value) { g_settings_set_boolean(m_settings, m_key, value ? TRUE : FALSE); }

private:
    GSettings *m_settings;
    const char *m_key;
};

TEST(DesktopDoNotDisturbProbe, ReadsTheDesktopsOwnSettingFirst)
{
    // Settings live in this process only.
    ScopedEnv backend("GSETTINGS_BACKEND", "memory");
    // The optional inputs stay unset when a row does not use them. For expected, nullopt means
    // that the probe can't tell, which is not the same as false. The last three fields have
    // defaults, so rows that don't need them end at expected.
    struct Case {
        const char *name;
        QString desktop;
        std::optional<bool> gnomeBanners;
        std::optional<bool> inhibited;
        std::optional<bool> dunstPaused;
        std::optional<bool> xfconf;
        std::optional<bool> expected;
        std::optional<bool> cinnamonShown = std::nullopt;
        std::optional<bool> swayncDnd = std::nullopt;
        std::optional<QStringList> makoModes = std::nullopt;
    };
    // Where the desktop has its own setting, it wins: "ubuntu:GNOME" with banners on expects false
    // although the server says inhibited, and Cinnamon behaves alike. The GNOME and Cinnamon
    // settings say whether notifications are shown, so false there means do-not-disturb is on. For
    // mako the list of modes decides: "default" with "do-not-disturb" gives true, "default" with
    // "away" gives false.
    const Case cases[] = {
        {"GNOME with banners off", "GNOME", false, std::nullopt, std::nullopt, std::nullopt, true},
        {"GNOME with banners on, whatever the server says", "ubuntu:GNOME", true, true, std::nullopt, std::nullopt, false},
        {"KDE, server inhibited", "KDE", std::nullopt, true, std::nullopt, std::nullopt, true},
        {"KDE, server not inhibited", "KDE", std::nullopt, false, std::nullopt, std::nullopt, false},
        {"Xfce do-not-disturb", "XFCE", std::nullopt, std::nullopt, std::nullopt, true, true},
        {"another desktop with dunst paused", "sway", std::nullopt, std::nullopt, true, std::nullopt, true},
        {"another desktop, nothing to read", "sway", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"Cinnamon with notifications off", "X-Cinnamon", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
         false},
        {"Cinnamon with notifications on, whatever the server says", "X-Cinnamon", std::nullopt, true, std::nullopt,
         std::nullopt, false, true},
        {"SwayNotificationCenter in do-not-disturb", "sway", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
         std::nullopt, true},
        {"SwayNotificationCenter showing notifications", "Hyprland", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         false, std::nullopt, false},
        {"mako in its do-not-disturb mode", "sway", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
         std::nullopt, std::nullopt, QStringList{"default", "do-not-disturb"}},
        {"mako in its other modes", "river", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
         std::nullopt, QStringList{"default", "away"}},
    };
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    for (const Case &c : cases) {
        // Built even when the row sets nothing; the setting then keeps its schema default.
        BooleanSetting banners("org.gnome.desktop.notifications", "show-banners");
        if (c.gnomeBanners)
            banners.set(*c.gnomeBanners);
        BooleanSetting cinnamon("org.cinnamon.desktop.notifications", "display-notifications");
        if (c.cinnamonShown)
            cinnamon.set(*c.cinnamonShown);
        // One fake plays the plain server, dunst and mako, because they share this bus name and
        // differ in the path or interface they answer on.
        FakeDBusService server(QStringLiteral("org.freedesktop.Notifications"));
        if (c.inhibited)
            server.setProperty(path, QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Inhibited"), *c.inhibited);
        if (c.dunstPaused)
            server.setProperty(path, QStringLiteral("org.dunstproject.cmd0"), QStringLiteral("paused"), *c.dunstPaused);
        if (c.makoModes)
            server.setMethodReply(QStringLiteral("/fr/emersion/Mako"), QStringLiteral("fr.emersion.Mako"),
                                  QStringLiteral("ListModes"), *c.makoModes);
        // With none of the three inputs the name stays unowned, as the row with nothing to read
        // requires.
        if (c.inhibited || c.dunstPaused || c.makoModes) {
            ASSERT_TRUE(server.start());
        }
        // SwayNotificationCenter's control interface has a bus name of its own, so it needs a
        // second fake.
        FakeDBusService swaync(QStringLiteral("org.erikreider.swaync.cc"));
        if (c.swayncDnd) {
            swaync.setMethodReply(QStringLiteral("/org/erikreider/swaync/cc"), QStringLiteral("org.erikreider.swaync.cc"),
                                  QStringLiteral("GetDnd"), *c.swayncDnd);
            ASSERT_TRUE(swaync.start());
        }
        FakeDBusService xfconf(QStringLiteral("org.xfce.Xfconf"));
        if (c.xfconf) {
            // The reply is set for the method alone; the channel and property asked for are not
            // part of this setup.
            xfconf.setMethodReply(QStringLiteral("/org/xfce/Xfconf"), QStringLiteral("org.xfce.Xfconf"),
                                  QStringLiteral("GetProperty"), *c.xfconf);
            ASSERT_TRUE(xfconf.start());
        }
        // The desktop name is passed in, so the rows don't depend on the desktop the tests run
        // under.
        DesktopDoNotDisturbProbe probe(QDBusConnection::sessionBus(), c.desktop);
        // Compares optionals, so an unknown state does not pass where false is expected, nor the
        // other way round.
        EXPECT_EQ(probe.isOn(), c.expected) << c.name;
    }
}

} // namespace
