#pragma once

#include "Support/Async.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class QTcpSocket;

// A one-shot HTTP listener on 127.0.0.1 (never another interface) with a port
// chosen by the system. It receives the browser's redirect at the end of an
// authorization on one path, answers it with a small page and hands the
// redirect's URL to the task that waits for it.
//
// Every connection is handled on its own: a connection that sends nothing,
// sends garbage or more than the read limit, or asks for another path or
// method is answered "404 Not Found" (or closed when its time is up) without
// affecting the wait for the real redirect. Each connection has one fixed
// deadline for its whole request head (bytes trickling in do not extend it),
// and at most maxConnections are open at once (a new one closes the oldest),
// so a crowd of slow connections cannot keep the redirect out. A head may end
// its lines in CR LF or in a bare LF.
//
// The server lives on the thread that created it (the main thread); cancel()
// and stop() may be called from any thread. Whoever waits keeps the server
// alive until the wait has ended.
class LoopbackServer : public QObject {
    Q_OBJECT
public:
    // The most bytes read of one request (request line and headers).
    static constexpr qsizetype readLimit = 32768;
    // How long a connection has for its whole request head before it is answered or closed.
    static constexpr std::chrono::milliseconds defaultIdleTimeout{10000};
    // The most connections open at once.
    static constexpr int defaultMaxConnections = 32;

    // The clock times the wait (tests pass a fake one).
    explicit LoopbackServer(QString callbackPath, std::shared_ptr<Async::Clock> clock = Async::Clock::system(),
                            QObject *parent = nullptr);
    ~LoopbackServer() override;

    // Starts listening; returns the port. Throws AuthError::cancelled when the
    // server was cancelled or stopped before, URLError when it cannot listen.
    quint16 start();

    // The URL of the first GET request on the callback path (a callback that
    // arrived before the wait is not lost). Throws AuthError::timedOut after
    // the timeout, AuthError::cancelled after cancel().
    QCoro::Task<QUrl> waitForCallback(double timeoutSeconds);

    // Ends a pending or later wait with AuthError::cancelled (a result that
    // already exists stays) and stops listening.
    void cancel();
    // Stops listening and closes the connections still waiting for a request; sets no result.
    void stop();

    const QString &callbackPath() const { return m_callbackPath; }
    quint16 port() const { return m_port; }
    bool isListening() const { return m_listener.isListening(); }
    bool hasResult() const { return m_state->result.has_value(); }

    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    void setMaxConnections(int count) { m_maxConnections = qMax(1, count); }
    // Connections accepted and not yet closed (for tests and diagnostics).
    int openConnections() const { return static_cast<int>(m_connections.size()); }

private:
    struct Outcome {
        QUrl url;
        std::exception_ptr error;
    };
    // What a wait needs; it outlives the server, so a wait pending when the
    // server goes away still ends.
    struct WaitState {
        WaitState();
        ~WaitState();
        std::optional<Outcome> result;
        Async::Notifier *notifier;
    };
    struct Connection;

    static QCoro::Task<QUrl> awaitResult(std::shared_ptr<WaitState> state);
    void acceptConnections();
    void readFrom(const std::shared_ptr<Connection> &connection);
    void idleTimedOut(const std::shared_ptr<Connection> &connection);
    // Where the request head ends (the position of its blank line) and the length of that terminator; -1 when not yet.
    static std::pair<qsizetype, qsizetype> headEnd(const QByteArray &buffer);
    void drop(const std::shared_ptr<Connection> &connection);
    void answer(const std::shared_ptr<Connection> &connection, const QByteArray &request);
    void respond(const std::shared_ptr<Connection> &connection, const QByteArray &status, const QString &html);
    void finish(Outcome outcome);
    static QString page(bool success);
    static QCoro::Task<void> timeoutAfter(QPointer<LoopbackServer> server, std::shared_ptr<Async::Clock> clock,
                                          std::chrono::milliseconds delay, Async::CancelToken token);

    QString m_callbackPath;
    std::shared_ptr<Async::Clock> m_clock;
    QTcpServer m_listener;
    quint16 m_port = 0;
    bool m_closed = false; // cancelled or stopped: never listens again
    std::shared_ptr<WaitState> m_state = std::make_shared<WaitState>();
    Async::CancelToken m_timeouts;
    std::chrono::milliseconds m_idleTimeout = defaultIdleTimeout;
    int m_maxConnections = defaultMaxConnections;
    QList<std::shared_ptr<Connection>> m_connections;
};
