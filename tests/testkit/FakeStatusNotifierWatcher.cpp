#include "testkit/FakeStatusNotifierWatcher.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace QuorvantaTest {

namespace {
const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
} // namespace

class FakeWatcherAdaptor : public QDBusAbstractAdaptor, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeWatcherAdaptor(FakeStatusNotifierWatcher *watcher) : QDBusAbstractAdaptor(watcher), m_watcher(watcher)
    {
        setAutoRelaySignals(false);
    }
    QStringList items() const { return m_watcher->registrations; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        m_watcher->registerItem(service, message.service());
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    FakeStatusNotifierWatcher *m_watcher;
};

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QDBusConnection bus) : m_bus(std::move(bus))
{
    new FakeWatcherAdaptor(this);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    stop();
}

bool FakeStatusNotifierWatcher::start()
{
    if (m_started)
        return true;
    if (!m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this, QDBusConnection::ExportAdaptors))
        return false;
    if (!m_bus.registerService(watcherName)) {
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        return false;
    }
    for (const QString &name : {QStringLiteral("NewIcon"), QStringLiteral("NewTitle"), QStringLiteral("NewToolTip"),
                                QStringLiteral("NewStatus"), QStringLiteral("XAyatanaNewLabel"),
                                QStringLiteral("NewAttentionIcon"), QStringLiteral("NewOverlayIcon")})
        m_bus.connect(QString(), QStringLiteral("/StatusNotifierItem"), itemInterface, name, this,
                      SLOT(onItemSignal(QDBusMessage)));
    for (const QString &name : {QStringLiteral("LayoutUpdated"), QStringLiteral("ItemsPropertiesUpdated")})
        m_bus.connect(QString(), QStringLiteral("/MenuBar"), menuInterface, name, this, SLOT(onMenuSignal(QDBusMessage)));
    m_started = true;
    return true;
}

void FakeStatusNotifierWatcher::stop()
{
    if (!m_started)
        return;
    m_bus.unregisterService(watcherName);
    m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    m_started = false;
}

void FakeStatusNotifierWatcher::dropItem(const QString &item)
{
    registrations.removeIf([&](const QString &each) { return each == item || each.startsWith(item + u'/'); });
    emit findChild<FakeWatcherAdaptor *>()->StatusNotifierItemUnregistered(item);
}

void FakeStatusNotifierWatcher::registerItem(const QString &serviceOrPath, const QString &sender)
{
    const QString path = serviceOrPath.startsWith(u'/') ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
    const QString service = serviceOrPath.startsWith(u'/') ? sender : serviceOrPath;
    itemService = service;
    registrations.append(service + path);
}

void FakeStatusNotifierWatcher::onItemSignal(const QDBusMessage &message)
{
    ++signalCounts[message.member()];
    if (message.member() == QLatin1String("XAyatanaNewLabel"))
        lastLabel = message.arguments();
}

void FakeStatusNotifierWatcher::onMenuSignal(const QDBusMessage &message)
{
    ++menuSignalCounts[message.member()];
}

QDBusMessage FakeStatusNotifierWatcher::getProperty(const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(itemService, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << itemInterface << name;
    return m_bus.call(get, QDBus::BlockWithGui, 5000);
}

QString FakeStatusNotifierWatcher::propertySignature(const QString &name) const
{
    const QDBusMessage reply = getProperty(name);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.canConvert<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return QStringLiteral("s");
    case QMetaType::Bool:
        return QStringLiteral("b");
    case QMetaType::Int:
        return QStringLiteral("i");
    case QMetaType::UInt:
        return QStringLiteral("u");
    default:
        if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
            return QStringLiteral("o");
        return QString::fromLatin1(value.typeName());
    }
}

QDBusMessage FakeStatusNotifierWatcher::callItem(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(itemService, QStringLiteral("/StatusNotifierItem"), itemInterface, method);
    call.setArguments(arguments);
    return m_bus.call(call, QDBus::BlockWithGui, 5000);
}

QDBusMessage FakeStatusNotifierWatcher::callMenu(const QString &method, const QVariantList &arguments) const
{
    const QDBusMessage menu = getProperty(QStringLiteral("Menu"));
    const QString path = menu.arguments().isEmpty()
                             ? QStringLiteral("/MenuBar")
                             : menu.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    QDBusMessage call = QDBusMessage::createMethodCall(itemService, path, menuInterface, method);
    call.setArguments(arguments);
    return m_bus.call(call, QDBus::BlockWithGui, 5000);
}

} // namespace QuorvantaTest

#include "FakeStatusNotifierWatcher.moc"
