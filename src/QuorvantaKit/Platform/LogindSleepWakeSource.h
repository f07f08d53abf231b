#pragma once

#include "Platform/SleepWakeSource.h"

#include <QObject>

// Wake reports from logind: the system bus signal
// org.freedesktop.login1.Manager.PrepareForSleep, whose argument is true just
// before the machine sleeps and false once it has woken. Without a system bus
// or logind there are no reports (logged once).
class LogindSleepWakeSource final : public QObject, public SleepWakeSource {
    Q_OBJECT
public:
    LogindSleepWakeSource();
    ~LogindSleepWakeSource() override;

    void start(Handler handler) override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    Handler m_handler;
    bool m_connected = false;
};
