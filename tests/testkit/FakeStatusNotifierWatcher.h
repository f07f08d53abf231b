#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace QuorvantaTest {

// A panel's org.kde.StatusNotifierWatcher on a test bus, with a host
// registered. It records the items that register, counts the change signals
// they send, and reads and calls them as a host does (every call lets the
// test's event loop run, so the item in the same process can answer).
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
public:
    explicit FakeStatusNotifierWatcher(QDBusConnection bus);
    ~FakeStatusNotifierWatcher() override;

    // Takes the watcher's name and object; false when the bus refused.
    bool start();
    // Gives the name up, as a panel that exits does.
    void stop();
    // Lets a registered item go while the item stays on the bus, as a panel
    // that failed to read it does: says so with StatusNotifierItemUnregistered
    // naming it as given ("<service>" or "<service>/<path>").
    void dropItem(const QString &item);

    // "<service>/<path>" of each registration, in order (one per RegisterStatusNotifierItem).
    QStringList registrations;
    // The sender's service name of the last registration.
    QString itemService;
    // Change signals received from items, by signal name (NewIcon, NewTitle, ...).
    QMap<QString, int> signalCounts;
    // The arguments of the last XAyatanaNewLabel.
    QVariantList lastLabel;
    // Layout and property updates of the item's menu, by signal name.
    QMap<QString, int> menuSignalCounts;

    // A property of the registered item through org.freedesktop.DBus.Properties.Get;
    // the reply message (its first argument is the variant).
    QDBusMessage getProperty(const QString &name) const;
    // The D-Bus signature of a property's value, e.g. "a(iiay)".
    QString propertySignature(const QString &name) const;
    // Calls a method of the item's org.kde.StatusNotifierItem interface.
    QDBusMessage callItem(const QString &method, const QVariantList &arguments) const;
    // Calls a method of the item's menu (com.canonical.dbusmenu at its Menu path).
    QDBusMessage callMenu(const QString &method, const QVariantList &arguments) const;

private slots:
    void onItemSignal(const QDBusMessage &message);
    void onMenuSignal(const QDBusMessage &message);

private:
    friend class FakeWatcherAdaptor;
    void registerItem(const QString &serviceOrPath, const QString &sender);

    QDBusConnection m_bus;
    bool m_started = false;
};

} // namespace QuorvantaTest
