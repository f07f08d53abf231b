#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>

// Tells once when a bus connection is lost: the bus went away, or it dropped
// this connection (as a bus does with a client that breaks its limits). The
// connection stays dead afterwards: its users must connect anew.
//
// It also keeps the connection reading whatever other processes send it.
// The bus library stops reading a connection while the messages it has read
// and not yet freed pass a limit of bytes or of file descriptors, and starts
// again once enough of them are freed. QtDBus 6.4 frees most messages on the
// main thread while the connection's reader lives on a thread of its own,
// and the reader cannot be started from there: left alone, the connection
// would stay deaf for good once any process had sent it enough at once.
//  - Bytes: the limit is raised above what the session bus itself queues for
//    one client, so that it is never reached.
//  - Descriptors: every one that arrives is open in this process until its
//    message is freed, and a process that runs out of descriptors loses the
//    connection (the bus library cannot take the ones that come). So the
//    limit stays well below what the process may open, and whenever the main
//    thread is about to wait while data waits on the connection, the reader
//    is told again, on its own thread, what the library wants.
class BusConnectionWatch : public QObject {
    Q_OBJECT
public:
    explicit BusConnectionWatch(QDBusConnection bus, QObject *parent = nullptr);
    ~BusConnectionWatch() override;

    bool isLost() const { return m_lost; }

    // Raises the process's soft limit of open descriptors to its hard limit,
    // where the system allows. Called once at start, before any connection.
    static void raiseDescriptorLimit();
    // How many received descriptors one connection may hold at once: a share
    // of what the process may open, so that several connections together
    // stay below it.
    static long descriptorCap();

signals:
    void lost();

private slots:
    void disconnected();

private:
    struct Reader;
    void readAgainIfStopped();

    QDBusConnection m_bus;
    bool m_lost = false;
    std::shared_ptr<Reader> m_reader;
};
