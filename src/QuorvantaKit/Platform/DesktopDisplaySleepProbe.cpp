/*
 * Asks two sources in turn whether the screens are powered down: the compositor over D-Bus, then
 * the X server. Each answers with an optional, where none means it cannot tell and leaves the
 * question to what follows. The X connection is opened lazily, tried once, and kept until
 * destruction.
 */
#include "Platform/DesktopDisplaySleepProbe.h"

#include "Platform/DBusReply.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QtGlobal>

// X11 last: its macros (Bool, None, Status) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

DesktopDisplaySleepProbe::DesktopDisplaySleepProbe(QDBusConnection sessionBus, std::optional<QByteArray> display)
    : m_bus(std::move(sessionBus)), m_displayName(std::move(display))
{
}

DesktopDisplaySleepProbe::~DesktopDisplaySleepProbe()
{
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
}

bool DesktopDisplaySleepProbe::isAsleep()
{
    // The optional is tested here, not the bool inside it, so a compositor that says "awake" also
    // settles the question and X11 is not asked.
    if (const auto compositor = compositorPowerSave())
        return *compositor;
    return x11PowerSave().value_or(false);
}

std::optional<bool> DesktopDisplaySleepProbe::compositorPowerSave()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.gnome.Mutter.DisplayConfig") << QStringLiteral("PowerSaveMode");
    const std::optional<QVariant> value = DBusReply::firstValue(m_bus, get, timeoutMs);
    // Another type is treated as no answer rather than converted, since toInt would turn an
    // unusable value into 0, which reads as on.
    if (!value || value->typeId() != QMetaType::Int)
        return std::nullopt;
    // 0 on, 1 standby, 2 suspend, 3 off; -1 unknown.
    const int mode = value->toInt();
    if (mode < 0)
        return std::nullopt;
    return mode > 0;
}

std::optional<bool> DesktopDisplaySleepProbe::x11PowerSave()
{
    if (!m_triedOpen) {
        // Set before the attempt, so a failed or skipped open is not repeated on later calls.
        m_triedOpen = true;
        QByteArray name = m_displayName.value_or(qgetenv("DISPLAY"));
        // A Wayland session's X display is XWayland, whose power state says
        // nothing about the screens.
        const bool wayland = !m_displayName && !qgetenv("WAYLAND_DISPLAY").isEmpty();
        if (!name.isEmpty() && !wayland)
            m_display = XOpenDisplay(name.constData());
    }
    auto *display = static_cast<Display *>(m_display);
    if (!display)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    if (!DPMSQueryExtension(display, &eventBase, &errorBase) || !DPMSCapable(display))
        return std::nullopt;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(display, &level, &enabled))
        return std::nullopt;
    // The level counts only while DPMS is enabled.
    return enabled && level != DPMSModeOn;
}
