#pragma once

#include "testkit/FakeDBusService.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <vector>

namespace QuorvantaTest {

// The desktop's notification server (org.freedesktop.Notifications) on a
// test bus: it lists the capabilities the test chooses, gives ids to Notify
// (keeping the id a call asks to replace), records every notification, and
// sends ActionInvoked and NotificationClosed as a server does after a click.
class FakeNotificationServer {
public:
    struct Notification {
        quint32 id = 0;
        QString appName;
        quint32 replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 expireTimeout = -1;
        // The "image-data" hint's picture, read as a server reads it: null
        // when there is none or it is not a (iiibiiay) of 8-bit RGB or RGBA
        // rows whose sizes match its bytes.
        QImage image;
        // The hint's wire signature, empty without one.
        QString imageSignature;
    };

    // On the session bus, or on the bus at `busAddress`; `name` is the name
    // it gives itself (GetServerInformation), as a desktop's server does.
    explicit FakeNotificationServer(QString busAddress = {},
                                    QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")},
                                    QString name = QStringLiteral("fake"));

    bool start();
    // Every Notify so far, oldest first.
    std::vector<Notification> notifications() const;
    // The ids CloseNotification asked to withdraw, in order.
    std::vector<quint32> withdrawn() const;
    // The ids given out and not withdrawn since, in order.
    std::vector<quint32> showing() const;
    int capabilityQueries() const;

    // The user clicks an action ("default" for the notification itself).
    void invokeAction(quint32 id, const QString &actionKey);
    // The notification goes away; reason 2 is the user's dismissal.
    void closeNotification(quint32 id, quint32 reason = 2);

private:
    FakeDBusService m_service;
    QStringList m_capabilities;
    QString m_name;
    mutable std::mutex m_lock;
    std::vector<Notification> m_notifications;
    std::vector<quint32> m_withdrawn;
    quint32 m_nextID = 1;
};

} // namespace QuorvantaTest
