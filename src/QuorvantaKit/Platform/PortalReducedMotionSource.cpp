// gio before Qt: Qt's `signals` macro breaks the GLib headers.
#include <gio/gio.h>

#include "Platform/PortalReducedMotionSource.h"

#include "Platform/DesktopSettingsPortal.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotion = QStringLiteral("reduced-motion");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimations = QStringLiteral("enable-animations");
const QString kdeGlobals = QStringLiteral("org.kde.kdeglobals.KDE");
const QString animationFactor = QStringLiteral("AnimationDurationFactor");

std::optional<bool> gsettingsAnimations()
{
    // This is null when no schemas are installed. The source is borrowed from GLib, so it is not
    // released here.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return std::nullopt;
    // TRUE also searches the parent sources. The schema found is a reference of our own, released
    // below.
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return std::nullopt;
    std::optional<bool> result;
    // GLib aborts the process when g_settings_new() gets an unknown schema or a read names an
    // unknown key, so both are looked up first.
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings *settings = g_settings_new("org.gnome.desktop.interface");
        result = g_settings_get_boolean(settings, "enable-animations");
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return result;
}

std::optional<double> kdeglobalsFactor()
{
    // The user's own file is found ahead of the system-wide ones.
    const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (file.isEmpty())
        return std::nullopt;
    QSettings settings(file, QSettings::IniFormat);
    bool ok = false;
    // The part before the slash is the [KDE] group. A missing key gives an invalid value, which
    // leaves ok false and so returns nullopt, not a factor of 0 that would ask for reduced motion.
    const double factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    return ok ? std::optional<double>(factor) : std::nullopt;
}
} // namespace

// Defined here, where DesktopSettingsPortal is a complete type, as the unique_ptr member needs;
// the same goes for the destructor.
PortalReducedMotionSource::PortalReducedMotionSource() = default;

PortalReducedMotionSource::~PortalReducedMotionSource() = default;

bool PortalReducedMotionSource::reduceMotion() const
{
    // A null m_portal also means that nothing has been read yet. The first query fills it from a
    // const method, which is why these members are mutable.
    if (!m_portal)
        read();
    return m_reduce;
}

void PortalReducedMotionSource::read() const
{
    m_portal = std::make_unique<DesktopSettingsPortal>();
    if (m_portal->isAvailable()) {
        // A key the portal does not supply stays unset, which resolve() takes as no request.
        for (const auto &[ns, key] : {std::pair{appearance, reducedMotion}, std::pair{gnomeInterface, enableAnimations},
                                      std::pair{kdeGlobals, animationFactor}})
            if (auto value = m_portal->read(ns, key))
                set(ns, key, *value);
    } else {
        // These fallbacks run only without a portal, so the two kinds of source are not mixed.
        m_settings.gnomeAnimations = gsettingsAnimations();
        m_settings.kdeAnimationFactor = kdeglobalsFactor();
    }
    m_reduce = resolve(m_settings);
}

void PortalReducedMotionSource::start(Handler handler)
{
    m_handler = std::move(handler);
    // Reading first gives the later comparisons a starting value. The handler is not called for
    // that state; callers get it from reduceMotion().
    if (!m_portal)
        read();
    m_portal->watch([this](const QString &ns, const QString &key, const QVariant &value) {
        set(ns, key, value);
        const bool reduce = resolve(m_settings);
        // If appearance is already 1, a KDE factor going from 1 to 0 leaves the result true, and
        // the handler is not called.
        if (reduce == m_reduce)
            return;
        m_reduce = reduce;
        if (m_handler)
            m_handler(reduce);
    });
}

bool PortalReducedMotionSource::resolve(const Settings &settings)
{
    // Comparing the optional with false matches only a stored false; writing
    // !settings.gnomeAnimations would match an unset value instead. A KDE factor of 0.5 keeps
    // animations, while 0 reduces them.
    return settings.appearance == 1u || settings.gnomeAnimations == false
        || (settings.kdeAnimationFactor && *settings.kdeAnimationFactor <= 0.0);
}

// Shared by the first read and the live watch. Other keys are ignored, so the watch can pass on
// whatever it gets. A value that does not convert to a number clears its setting rather than
// leaving the old one in force.
void PortalReducedMotionSource::set(const QString &ns, const QString &key, const QVariant &value) const
{
    bool ok = false;
    if (ns == appearance && key == reducedMotion) {
        const uint v = value.toUInt(&ok);
        m_settings.appearance = ok ? std::optional<uint>(v) : std::nullopt;
    } else if (ns == gnomeInterface && key == enableAnimations) {
        // toBool() reports no failure, so an invalid value must be caught first or it would read
        // as animations switched off.
        m_settings.gnomeAnimations = value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
    } else if (ns == kdeGlobals && key == animationFactor) {
        const double v = value.toDouble(&ok);
        m_settings.kdeAnimationFactor = ok ? std::optional<double>(v) : std::nullopt;
    }
}
