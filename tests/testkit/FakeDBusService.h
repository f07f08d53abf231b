#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace QuorvantaTest {

// A desktop service played on the session bus (a private one under
// dbus-run-session) from a thread of its own, so that the code under test may
// call it with blocking calls from the main thread. It answers property reads
// (org.freedesktop.DBus.Properties.Get) and calls of methods without
// arguments from tables the test fills, or calls with arguments through a
// handler; anything else is an UnknownMethod error. It records every call and
// sends signals as the service would.
class FakeDBusService {
public:
    // One method call as it reached the service.
    struct Call {
        QString path;
        QString interface;
        QString member;
        QVariantList arguments;
    };
    // Answers a call with its reply's arguments (run on the service's thread).
    using Handler = std::function<QVariantList(const QVariantList &arguments)>;

    // On the session bus, or on the bus at `busAddress` (a PrivateBus's).
    explicit FakeDBusService(QString serviceName, QString busAddress = {});
    ~FakeDBusService();
    FakeDBusService(const FakeDBusService &) = delete;
    FakeDBusService &operator=(const FakeDBusService &) = delete;

    // Takes the service name on the bus; false when that failed.
    bool start();

    void setProperty(const QString &path, const QString &interface, const QString &name, const QVariant &value);
    void setMethodReply(const QString &path, const QString &interface, const QString &member, const QVariant &value);

    void setMethodHandler(const QString &path, const QString &interface, const QString &member, Handler handler);
    // Sends a signal from the service's object.
    void emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &arguments);

    // How many calls reached the service.
    int calls() const;
    // Every call so far, oldest first.
    std::vector<Call> recordedCalls() const;

    class Object;

private:
    void registerPath(const QString &path);

    QDBusConnection connection() const;

    QString m_serviceName;
    QString m_busAddress;
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<Object> m_object;
    QStringList m_paths;
    bool m_started = false;
};

} // namespace QuorvantaTest
