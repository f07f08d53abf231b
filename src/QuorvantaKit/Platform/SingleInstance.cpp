/*
 * Lets one process hold a bus name and turns a later start into an Activate() call on the holder.
 * claim() exports the object and asks for the name; it then either keeps both or withdraws the
 * object and forwards. In the holder, the adaptor receives the call and emits
 * activationRequested(). m_owned records that the name was won, which makes a repeated claim()
 * return at once and tells the destructor whether there is anything to release.
 */
#include "Platform/SingleInstance.h"

#include "Platform/BusConnectionWatch.h"
#include "Support/Log.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

// The part of org.freedesktop.Application a second start uses.
class SingleInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit SingleInstanceAdaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), m_owner(owner)
    {
        setAutoRelaySignals(false);
    }

public slots:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        emit m_owner->activationRequested();
    }

private:
    SingleInstance *m_owner;
};

SingleInstance::SingleInstance(QDBusConnection bus, QString name, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_name(std::move(name))
{
    // No pointer is kept: the adaptor is a child of this object, which deletes it, and
    // ExportAdaptors finds it among the children.
    new SingleInstanceAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    if (m_owned) {
        m_bus.unregisterObject(objectPath);
        m_bus.unregisterService(m_name);
    }
}

SingleInstance::Outcome SingleInstance::claim()
{
    if (m_owned)
        return Outcome::primary;
    if (!m_bus.isConnected() || !m_bus.interface())
        return Outcome::noBus;

    // The object first, so that a second start that sees the name can call it at once.
    m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
    // Without queueing, a taken name is reported at once instead of passing to this process later;
    // without replacement, a later start cannot take it over.
    const auto reply = m_bus.interface()->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_owned = true;
        auto *watch = new BusConnectionWatch(m_bus, this);
        connect(watch, &BusConnectionWatch::lost, this, &SingleInstance::connectionLost);
        return Outcome::primary;
    }
    m_bus.unregisterObject(objectPath);

    QDBusMessage call = QDBusMessage::createMethodCall(m_name, objectPath, interfaceName, QStringLiteral("Activate"));
    call << QVariantMap();
    // Nothing of this process is shown yet, so the wait may run its event loop.
    const QDBusMessage answer = m_bus.call(call, QDBus::BlockWithGui, 5000);
    // An error or no answer within 5 seconds is only logged; the outcome is still forwarded.
    if (answer.type() == QDBusMessage::ErrorMessage) {
        Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("instance.forward_failed"),
                            answer.errorMessage());
    }
    return Outcome::forwarded;
}

#include "SingleInstance.moc"
