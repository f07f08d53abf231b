#pragma once

#include "Platform/ScreenLockProbe.h"

#include <QDBusConnection>
#include <QString>

#include <vector>

// The screen lock of this login session: logind's LockedHint of the session,
// then the screen lockers' GetActive on the session bus (the freedesktop one
// that GNOME and KDE answer, and the own ones of MATE, Cinnamon and Xfce).
// Any one saying locked is enough; a bus or service that does not answer says
// nothing, and a locker that is not running is never started by the question.
class SessionScreenLockProbe final : public ScreenLockProbe {
public:
    // One screen locker's GetActive on the session bus.
    struct Locker {
        QString service;
        QString path;
        QString interface;
    };

    // `logindBus` is the system bus in the app; `sessionObject` the logind
    // object of the session (the caller's own session when left as is).
    SessionScreenLockProbe(QDBusConnection logindBus, QDBusConnection sessionBus,
                           QString sessionObject = QStringLiteral("/org/freedesktop/login1/session/auto"));

    bool isLocked() override;

    // The lockers asked after logind, in order.
    static const std::vector<Locker> &lockers();

    // How long one question may take before it counts as unanswered.
    static constexpr int timeoutMs = 250;

private:
    QDBusConnection m_logindBus;
    QDBusConnection m_sessionBus;
    QString m_sessionObject;
};
