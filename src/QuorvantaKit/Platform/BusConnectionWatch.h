#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells once when a bus connection is lost: the bus went away, or it dropped
// this connection (as a bus does with a client that breaks its limits). The
// connection stays dead afterwards: its users must connect anew.
//
// It also keeps the connection reading whatever other processes send it.
// The bus library stops reading a connection while the messages it has read
// and not yet freed pass a limit (63 MiB by default), and QtDBus 6.4 cannot
// start it again (the message is freed on the main thread, its reader lives
// on another): one call of 64 MiB from any process would leave the
// connection deaf for good. The limit is raised above what the session bus
// itself queues for one client, so that it is never reached.
class BusConnectionWatch : public QObject {
    Q_OBJECT
public:
    explicit BusConnectionWatch(QDBusConnection bus, QObject *parent = nullptr);

    bool isLost() const { return m_lost; }

signals:
    void lost();

private slots:
    void disconnected();

private:
    QDBusConnection m_bus;
    bool m_lost = false;
};
