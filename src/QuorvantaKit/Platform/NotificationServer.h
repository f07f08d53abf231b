#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

// The desktop's notification server (org.freedesktop.Notifications on the
// session bus). Every call is asynchronous: nothing here waits on the main
// thread. The server's capabilities are asked once and kept until the server
// changes hands (a new server may read markup or actions differently).
class NotificationServer : public QObject {
    Q_OBJECT
public:
    struct Notification {
        QString appName;
        // The notification to replace; 0 for a new one.
        quint32 replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        // Pairs of action key and label, as the protocol lists them.
        QStringList actions;
        QVariantMap hints;
        // Milliseconds; -1 leaves it to the server.
        qint32 expireTimeout = -1;
    };

    // The id the server gave, or the error's description.
    struct Posted {
        std::optional<quint32> id;
        QString error;
    };

    explicit NotificationServer(QDBusConnection bus, QObject *parent = nullptr);
    ~NotificationServer() override;

    // Calls `done` with the server's capabilities ("actions", "body-markup",
    // ...), or none when no server answers. Calls while the question is open
    // wait for the same answer. The server's name is asked with them.
    void capabilities(std::function<void(std::optional<QStringList>)> done);
    // The name the server gives itself (GetServerInformation), once
    // capabilities() has answered; empty when it did not say.
    const QString &serverName() const { return m_serverName; }
    // Whether a server of that name draws every action as a button, the
    // "default" one (a click on the notification itself) too.
    static bool drawsDefaultActionAsButton(const QString &serverName);
    // Sends one notification; `done` (optional) gets the id or the error.
    void notify(const Notification &notification, std::function<void(Posted)> done = {});
    // Withdraws a notification.
    void close(quint32 id);

    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;

signals:
    void actionInvoked(quint32 id, const QString &actionKey);
    // Reason: 1 expired, 2 dismissed by the user, 3 closed by a call, 4 other.
    void notificationClosed(quint32 id, quint32 reason);
    // Another program took the server's name (or it went away): its ids are new.
    void serverChanged();

private slots:
    void onActionInvoked(quint32 id, const QString &actionKey);
    void onNotificationClosed(quint32 id, quint32 reason);
    void onOwnerChanged();

private:
    QDBusConnection m_bus;
    void askServerName(std::optional<QStringList> capabilities);
    void answer(const std::optional<QStringList> &capabilities);

    std::optional<QStringList> m_capabilities;
    QString m_serverName;
    bool m_asking = false;
    std::vector<std::function<void(std::optional<QStringList>)>> m_waiting;
};
