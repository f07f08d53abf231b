#include "Platform/StatusNotifierItem.h"

#include "Platform/BusConnectionWatch.h"
#include "Platform/DBusReply.h"

#include "Support/Log.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QTimer>

using namespace StatusNotifierTypes;

// The org.kde.StatusNotifierItem interface of the item's object. Only the
// protocol's members are declared here, so nothing else reaches the bus.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(IconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(IconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item) : QDBusAbstractAdaptor(item), m_item(item)
    {
        setAutoRelaySignals(false);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return m_item->iconThemePath(); }
    QString iconName() const { return m_item->iconName(); }
    IconPixmapList iconPixmap() const { return m_item->iconPixmaps(); }
    QString empty() const { return {}; }
    IconPixmapList noPixmaps() const { return {}; }
    ToolTip toolTip() const { return m_item->toolTip(); }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::menuPath); }
    QString label() const { return m_item->label(); }
    QString labelGuide() const { return m_item->labelGuide(); }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y)
    {
        if (admit())
            emit m_item->activated(QPoint(x, y));
    }
    void SecondaryActivate(int x, int y)
    {
        if (admit())
            emit m_item->secondaryActivated(QPoint(x, y));
    }
    void ContextMenu(int x, int y)
    {
        if (admit())
            emit m_item->contextMenuRequested(QPoint(x, y));
    }
    void Scroll(int delta, const QString &orientation)
    {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }
    void ProvideXdgActivationToken(const QString &token) { Q_UNUSED(token); }

signals:
    void NewTitle();
    void NewIcon();
    void NewIconThemePath(const QString &path);
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    // One click per pass of the event loop: calls that arrived together (a
    // flood from some process) toggle the popup once, not once each.
    bool admit()
    {
        if (m_clickTaken)
            return false;
        m_clickTaken = true;
        QMetaObject::invokeMethod(this, [this] { m_clickTaken = false; }, Qt::QueuedConnection);
        return true;
    }

    StatusNotifierItem *m_item;
    bool m_clickTaken = false;
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString id, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_id(std::move(id))
{
    registerTypes();
    m_service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    m_adaptor = new StatusNotifierItemAdaptor(this);
    m_menu = new DBusMenuExporter(m_bus, menuPath, this);
    auto *watch = new BusConnectionWatch(m_bus, this);
    connect(watch, &BusConnectionWatch::lost, this, [this] {
        Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("tray.bus_lost"));
        m_registered = false;
        m_connectionLost = true;
        emit connectionLost();
    });
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_published) {
        m_bus.unregisterObject(itemPath);
        if (m_ownsName)
            m_bus.unregisterService(m_service);
    }
}

bool StatusNotifierItem::hostAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (!bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const std::optional<QVariant> registered = DBusReply::firstValue(bus, get, 2000);
    return registered && registered->toBool();
}

bool StatusNotifierItem::publish()
{
    if (m_published)
        return true;
    if (!m_bus.isConnected())
        return false;
    takeServiceName();
    if (!m_bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors) || !m_menu->publish()) {
        m_bus.unregisterObject(itemPath);
        if (m_ownsName)
            m_bus.unregisterService(m_service);
        m_ownsName = false;
        return false;
    }
    m_published = true;

    m_watcher = new QDBusServiceWatcher(watcherService, m_bus,
                                        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        m_registeredAgain = 0;
        registerWithWatcher();
    });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { watcherGone(); });
    m_bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierItemUnregistered"), this,
                  SLOT(itemUnregistered(QString)));
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::takeServiceName()
{
    // The name is made from the pid, so another process of the session may
    // hold it already (on purpose, or left from a process that had this pid
    // before): the item then takes the next number, and once a few are
    // taken, goes by its connection's unique name, which no other process
    // can hold. Hosts read an item under either.
    constexpr int mostNumbers = 8;
    for (int number = 1; number <= mostNumbers; ++number) {
        const QString name =
            QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(number);
        if (m_bus.registerService(name)) {
            m_service = name;
            m_ownsName = true;
            return;
        }
    }
    Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("tray.name_taken"));
    m_service = m_bus.baseService();
    m_ownsName = false;
}

void StatusNotifierItem::itemUnregistered(const QString &item)
{
    // Watchers name an item by the name it registered under (its service, or
    // the connection's unique name), some with its object path after it.
    const auto names = [&](const QString &name) {
        return item == name || item.startsWith(name + u'/') || item.startsWith(name + u'@');
    };
    if (!m_published || !(names(m_service) || names(m_bus.baseService())))
        return;
    // The host let the item go while the item is still on the bus: a panel
    // that watches the item's service name apart from reading the item may,
    // when busy, take the name's first report for a change of owner, fail to
    // read the item again and drop it; the item would be gone from the panel
    // for good. It registers again after a pause under the connection's
    // unique name, which such a panel reads once and does not watch; a few
    // times at most, so a host that keeps refusing it is not asked forever,
    // and then it counts as unregistered.
    constexpr int mostTimes = 3;
    if (m_registeredAgain >= mostTimes) {
        Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("tray.dropped"), std::nullopt,
                            {{QStringLiteral("times"), m_registeredAgain}});
        if (m_registered) {
            m_registered = false;
            emit registrationChanged(false);
        }
        return;
    }
    ++m_registeredAgain;
    Log::shared().write(Log::Level::notice, Log::Category::app, QStringLiteral("tray.register_again"), std::nullopt,
                        {{QStringLiteral("time"), m_registeredAgain}});
    QTimer::singleShot(std::chrono::milliseconds(500 * m_registeredAgain), this, [this] {
        if (m_published)
            registerWithWatcher(m_bus.baseService());
    });
}

void StatusNotifierItem::registerWithWatcher(const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << (name.isEmpty() ? m_service : name);
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        if (watcher->isError()) {
            // No watcher yet: the service watcher registers the item when one appears.
            if (watcher->error().type() != QDBusError::ServiceUnknown)
                Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("tray.register_failed"),
                                    watcher->error().message());
            if (m_registered) {
                m_registered = false;
                emit registrationChanged(false);
            }
            return;
        }
        m_registered = true;
        emit registrationChanged(true);
    });
}

void StatusNotifierItem::watcherGone()
{
    if (!m_registered)
        return;
    m_registered = false;
    emit registrationChanged(false);
}

void StatusNotifierItem::setIcon(const QString &name, const QList<QImage> &images, const QString &iconThemePath)
{
    IconPixmapList pixmaps;
    for (const QImage &image : images)
        pixmaps.append(IconPixmap::fromImage(image));
    if (name == m_iconName && pixmaps == m_pixmaps && iconThemePath == m_iconThemePath)
        return;
    const bool newPath = iconThemePath != m_iconThemePath;
    m_iconName = name;
    m_pixmaps = std::move(pixmaps);
    m_iconThemePath = iconThemePath;
    // Hosts read the theme path once unless told it changed, and look the name up there.
    if (newPath)
        emit m_adaptor->NewIconThemePath(m_iconThemePath);
    emit m_adaptor->NewIcon();
}

void StatusNotifierItem::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit m_adaptor->NewTitle();
    emit m_adaptor->NewToolTip();
}

void StatusNotifierItem::setLabel(const QString &label, const QString &guide)
{
    if (label == m_label && guide == m_labelGuide)
        return;
    m_label = label;
    m_labelGuide = guide;
    emit m_adaptor->XAyatanaNewLabel(m_label, m_labelGuide);
}

void StatusNotifierItem::setToolTipDescription(const QString &description)
{
    if (description == m_toolTipDescription)
        return;
    m_toolTipDescription = description;
    emit m_adaptor->NewToolTip();
}

void StatusNotifierItem::setToolTipShown(bool shown)
{
    if (shown == m_toolTipShown)
        return;
    m_toolTipShown = shown;
    if (!m_title.isEmpty())
        emit m_adaptor->NewTitle();
    emit m_adaptor->NewToolTip();
}

ToolTip StatusNotifierItem::toolTip() const
{
    if (!m_toolTipShown)
        return {};
    return ToolTip{QString(), {}, m_title, m_toolTipDescription};
}

#include "StatusNotifierItem.moc"
