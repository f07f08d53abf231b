#pragma once

#include "Platform/ScreenLockProbe.h"

#include <QDBusConnection>
#include <QString>

// The screen lock of this login session: logind's LockedHint of the session,
// then the screen saver's GetActive on the session bus. Either one saying
// locked is enough; a bus or service that does not answer says nothing.
class SessionScreenLockProbe final : public ScreenLockProbe {
public:
    // `logindBus` is the system bus in the app; `sessionObject` the logind
    // object of the session (the caller's own session when left as is).
    SessionScreenLockProbe(QDBusConnection logindBus, QDBusConnection sessionBus,
                           QString sessionObject = QStringLiteral("/org/freedesktop/login1/session/auto"));

    bool isLocked() override;

    // How long one question may take before it counts as unanswered.
    static constexpr int timeoutMs = 250;

private:
    QDBusConnection m_logindBus;
    QDBusConnection m_sessionBus;
    QString m_sessionObject;
};
