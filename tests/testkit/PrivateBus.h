#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace QuorvantaTest {

// A session bus of its own for one test: a dbus-daemon started for the test
// and stopped (by its pid) with it. connect() opens connections to it, each a
// separate client as another process would be.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    // A new connection to the bus; name tells it apart in this process.
    QDBusConnection connect(const QString &name);
    // Stops the bus, as a session's bus that goes away: every connection to it is lost.
    void stop();
    // Stops it and starts a new one at a new address, as a restarted bus.
    void restart();

private:
    void start();

    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace QuorvantaTest
