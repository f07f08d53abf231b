#pragma once

#include "Platform/DBusMenuExporter.h"
#include "Platform/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;
class StatusNotifierItemAdaptor;

// The app's tray item as an org.kde.StatusNotifierItem on the session bus,
// with its menu at /MenuBar. It registers with the desktop's
// StatusNotifierWatcher and registers again whenever the watcher restarts.
// Each New* signal is sent only when its value changed. It tells when its
// connection is lost.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");

    // id is the item's stable Id; the service name is org.kde.StatusNotifierItem-<pid>-1,
    // or a later number (or the connection's unique name) when another process holds it.
    StatusNotifierItem(QDBusConnection bus, QString id, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // Whether a watcher runs on the bus and a host (a panel that draws items) is registered with it.
    static bool hostAvailable(const QDBusConnection &bus);

    // Takes a service name, puts the item and its menu on the bus and
    // registers with the watcher (when one runs). False when the connection
    // is gone or the bus refused the object.
    bool publish();
    const QString &serviceName() const { return m_service; }
    // Whether the last registration with the watcher was accepted.
    bool isRegistered() const { return m_registered; }
    // Whether the bus dropped the item's connection.
    bool isConnectionLost() const { return m_connectionLost; }

    // The icon: a name the host looks up (in iconThemePath first) and the
    // same image at several sizes for hosts that draw pixmaps.
    void setIcon(const QString &name, const QList<QImage> &images, const QString &iconThemePath);
    // The item's title, also its tooltip's title.
    void setTitle(const QString &title);
    // The line under the tooltip's title (what the icon shows, for example); empty for none.
    void setToolTipDescription(const QString &description);
    // Whether the host shows a tooltip at all. Hidden, the item offers the
    // host nothing to show: an empty tooltip and an empty title (Xfce's tray
    // shows the title where the tooltip is empty, and asks again, over the
    // popup, as soon as the item says either changed).
    void setToolTipShown(bool shown);
    // The text a host draws beside the icon; empty for none. guide is the
    // longest text expected, for hosts that reserve its width.
    void setLabel(const QString &label, const QString &guide);

    DBusMenuExporter &menu() { return *m_menu; }

    // --- What a host reads ---
    const QString &id() const { return m_id; }
    // The title as hosts read it: empty while the tooltip is hidden.
    QString title() const { return m_toolTipShown ? m_title : QString(); }
    const QString &iconName() const { return m_iconName; }
    const QString &iconThemePath() const { return m_iconThemePath; }
    const StatusNotifierTypes::IconPixmapList &iconPixmaps() const { return m_pixmaps; }
    StatusNotifierTypes::ToolTip toolTip() const;
    const QString &label() const { return m_label; }
    const QString &labelGuide() const { return m_labelGuide; }

signals:
    // The host's primary click, with its position hint (global coordinates as the host gives them).
    void activated(QPoint hint);
    void secondaryActivated(QPoint hint);
    void contextMenuRequested(QPoint hint);
    // Registration with a watcher was made (true) or the watcher went away (false).
    void registrationChanged(bool registered);
    // The bus dropped the item's connection (or went away): the item is off
    // the bus for good, and a new item on a new connection must take its place.
    void connectionLost();

private slots:
    void itemUnregistered(const QString &item);

private:
    friend class StatusNotifierItemAdaptor;
    // Registers under NAME, by default the item's service name.
    void registerWithWatcher(const QString &name = {});
    void takeServiceName();
    void watcherGone();

    QDBusConnection m_bus;
    QString m_id;
    QString m_service;
    QString m_title;
    QString m_iconName;
    QString m_iconThemePath;
    StatusNotifierTypes::IconPixmapList m_pixmaps;
    QString m_label;
    QString m_labelGuide;
    QString m_toolTipDescription;
    bool m_toolTipShown = true;
    bool m_published = false;
    // Whether m_service is a name the item took (not the connection's unique name).
    bool m_ownsName = false;
    bool m_registered = false;
    bool m_connectionLost = false;
    // Registrations made again since the watcher came, after it dropped the item.
    int m_registeredAgain = 0;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    DBusMenuExporter *m_menu = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
};
