/*
 * Plays a D-Bus service by answering calls from tables that a test fills in. One virtual object
 * serves every registered path and lives on its own thread, so a test that blocks its thread on a
 * call can still get a reply. Setters on the test's side and the message handler on the other
 * share the tables and the call log under one mutex. Connections are fetched by name each time, so
 * all of them refer to the same bus connection.
 */
#include "testkit/FakeDBusService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

namespace QuorvantaTest {

class FakeDBusService::Object final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        std::optional<QVariant> answer;
        std::optional<QVariantList> handled;
        {
            std::lock_guard guard(lock);
            ++calls;
            // Recorded before an answer is sought, so property reads and calls that end in an
            // error are in the log too.
            recorded.push_back({message.path(), message.interface(), message.member(), message.arguments()});
            const QString path = message.path();
            // A two-argument Get is answered from the properties alone. One that was not set gets
            // the error reply, even if a method reply or handler exists for Get.
            if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")
                && message.member() == QLatin1String("Get") && message.arguments().size() == 2) {
                const QString key = path + QLatin1Char('|') + message.arguments().at(0).toString() + QLatin1Char('|')
                    + message.arguments().at(1).toString();
                if (properties.contains(key))
                    answer = QVariant::fromValue(QDBusVariant(properties.value(key)));
            } else {
                const QString key = path + QLatin1Char('|') + message.interface() + QLatin1Char('|') + message.member();
                // A handler wins over a fixed reply for the same method. It runs with the lock
                // held, so it must not call this fake's setters or recordedCalls(), which would
                // deadlock.
                if (handlers.contains(key))
                    handled = handlers.value(key)(message.arguments());
                else if (methods.contains(key))
                    answer = methods.value(key);
            }
        }
        // A returned list counts as an answer even when empty, which gives a reply without
        // arguments, as a void method does.
        if (handled) {
            QDBusMessage reply = message.createReply();
            reply.setArguments(*handled);
            connection.send(reply);
        } else if (answer)
            connection.send(message.createReply(*answer));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not played by the fake")));
        // Claims the message in every case, since a reply or an error has been sent by now.
        return true;
    }

    mutable std::mutex lock;
    QMap<QString, QVariant> properties;
    QMap<QString, QVariant> methods;
    QMap<QString, Handler> handlers;
    std::vector<Call> recorded;
    int calls = 0;
};

// The object's address in the connection name keeps two fakes of one service on separate
// connections. The name is built from the member because the parameter has been moved from, so
// m_serviceName must be declared before m_connectionName.
FakeDBusService::FakeDBusService(QString serviceName, QString busAddress)
    : m_serviceName(std::move(serviceName)), m_busAddress(std::move(busAddress)),
      m_connectionName(QStringLiteral("fake-") + m_serviceName + QString::number(quintptr(this))),
      m_thread(std::make_unique<QThread>()), m_object(std::make_unique<Object>())
{
    m_thread->start();
    m_object->moveToThread(m_thread.get());
}

FakeDBusService::~FakeDBusService()
{
    {
        // Scoped so this reference is gone before the disconnect below, as the bus connection
        // stays open while a QDBusConnection still refers to it.
        QDBusConnection connection = this->connection();
        if (m_started)
            connection.unregisterService(m_serviceName);
        for (const QString &path : m_paths)
            connection.unregisterObject(path);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread->quit();
    // Once the thread has ended, no message can be in the handler when the object is destroyed.
    m_thread->wait();
}

QDBusConnection FakeDBusService::connection() const
{
    if (m_busAddress.isEmpty())
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    return QDBusConnection::connectToBus(m_busAddress, m_connectionName);
}

bool FakeDBusService::start()
{
    QDBusConnection connection = this->connection();
    // False when the bus is unreachable or another connection owns the name. Paths can be
    // registered earlier, so they already answer when the name appears.
    m_started = connection.isConnected() && connection.registerService(m_serviceName);
    return m_started;
}

void FakeDBusService::registerPath(const QString &path)
{
    if (m_paths.contains(path))
        return;
    m_paths << path;
    QDBusConnection connection = this->connection();
    // Covers this exact path and not its children, so each child path needs its own registration.
    connection.registerVirtualObject(path, m_object.get(), QDBusConnection::SingleNode);
}

void FakeDBusService::setProperty(const QString &path, const QString &interface, const QString &name, const QVariant &value)
{
    // Done before taking the lock, so the mutex is not held during bus registration.
    registerPath(path);
    std::lock_guard guard(m_object->lock);
    // Keys join path, interface and name, as in "/a|org.test.B|State", the same form the message
    // handler builds. Setting a value announces nothing; a test that needs PropertiesChanged sends
    // it with emitSignal().
    m_object->properties.insert(path + QLatin1Char('|') + interface + QLatin1Char('|') + name, value);
}

void FakeDBusService::setMethodReply(const QString &path, const QString &interface, const QString &member,
                                     const QVariant &value)
{
    registerPath(path);
    std::lock_guard guard(m_object->lock);
    m_object->methods.insert(path + QLatin1Char('|') + interface + QLatin1Char('|') + member, value);
}

void FakeDBusService::setMethodHandler(const QString &path, const QString &interface, const QString &member,
                                       Handler handler)
{
    registerPath(path);
    std::lock_guard guard(m_object->lock);
    m_object->handlers.insert(path + QLatin1Char('|') + interface + QLatin1Char('|') + member, std::move(handler));
}

void FakeDBusService::emitSignal(const QString &path, const QString &interface, const QString &name,
                                 const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    connection().send(message);
}

std::vector<FakeDBusService::Call> FakeDBusService::recordedCalls() const
{
    std::lock_guard guard(m_object->lock);
    return m_object->recorded;
}

int FakeDBusService::calls() const
{
    std::lock_guard guard(m_object->lock);
    return m_object->calls;
}

} // namespace QuorvantaTest
