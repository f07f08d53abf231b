#pragma once

#include "Platform/ReducedMotionSource.h"

#include <QObject>

#include <optional>

class DesktopSettingsPortal;

// Reduced motion as the desktop states it, through the desktop portal and
// followed live: org.freedesktop.appearance "reduced-motion" (1 = reduce),
// GNOME's org.gnome.desktop.interface "enable-animations" and KDE's
// kdeglobals KDE "AnimationDurationFactor" (0 = no animations). Without a
// portal, GNOME's setting is read once through GSettings and KDE's from the
// kdeglobals file. The settings are read when first asked for (or at
// start()): reading them loads the desktop's settings back end, which a
// start does not wait for.
class PortalReducedMotionSource final : public QObject, public ReducedMotionSource {
    Q_OBJECT
public:
    struct Settings {
        std::optional<uint> appearance;
        std::optional<bool> gnomeAnimations;
        std::optional<double> kdeAnimationFactor;
    };

    PortalReducedMotionSource();
    ~PortalReducedMotionSource() override;

    bool reduceMotion() const override;
    void start(Handler handler) override;

    // Reduce when any desktop setting asks for it; unknown settings do not.
    static bool resolve(const Settings &settings);

private:
    void read() const;
    void set(const QString &ns, const QString &key, const QVariant &value) const;

    mutable std::unique_ptr<DesktopSettingsPortal> m_portal;
    mutable Settings m_settings;
    mutable bool m_reduce = false;
    Handler m_handler;
};
