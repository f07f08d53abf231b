#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class QThread;

namespace QuorvantaTest {

// A desktop service played on the session bus (a private one under
// dbus-run-session) from a thread of its own, so that the code under test may
// call it with blocking calls from the main thread. It answers property reads
// (org.freedesktop.DBus.Properties.Get) and calls of methods without
// arguments from tables the test fills; anything else is an UnknownMethod error.
class FakeDBusService {
public:
    explicit FakeDBusService(QString serviceName);
    ~FakeDBusService();
    FakeDBusService(const FakeDBusService &) = delete;
    FakeDBusService &operator=(const FakeDBusService &) = delete;

    // Takes the service name on the bus; false when that failed.
    bool start();

    void setProperty(const QString &path, const QString &interface, const QString &name, const QVariant &value);
    void setMethodReply(const QString &path, const QString &interface, const QString &member, const QVariant &value);

    // How many calls reached the service.
    int calls() const;

    class Object;

private:
    void registerPath(const QString &path);

    QString m_serviceName;
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<Object> m_object;
    QStringList m_paths;
    bool m_started = false;
};

} // namespace QuorvantaTest
