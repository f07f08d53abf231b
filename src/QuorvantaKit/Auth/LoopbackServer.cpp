#include "Auth/LoopbackServer.h"

#include "Auth/AuthError.h"
#include "Support/URLError.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

struct LoopbackServer::Connection {
    QPointer<QTcpSocket> socket;
    QTimer *idle = nullptr; // child of the socket
    QByteArray buffer;
    bool answered = false;
};

LoopbackServer::WaitState::WaitState() : notifier(new Async::Notifier()) {}

LoopbackServer::WaitState::~WaitState()
{
    // The last holder may be a wait resumed by the notifier's own signal.
    notifier->deleteLater();
}

LoopbackServer::LoopbackServer(QString callbackPath, std::shared_ptr<Async::Clock> clock, QObject *parent)
    : QObject(parent), m_callbackPath(std::move(callbackPath)), m_clock(clock ? std::move(clock) : Async::Clock::system())
{
    m_listener.setParent(this);
    connect(&m_listener, &QTcpServer::newConnection, this, &LoopbackServer::acceptConnections);
    // After a failed accept (other than a passing one) the listener stops
    // taking connections. A connection its peer aborted before it was taken
    // concerns that connection only: take the next ones. Any other failure
    // means the redirect can no longer arrive: end the wait with the error
    // instead of letting it run into the timeout.
    connect(&m_listener, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::NetworkError && !m_closed) {
            m_listener.resumeAccepting();
            return;
        }
        finish(Outcome{QUrl(), std::make_exception_ptr(URLError(URLError::unknown, m_listener.errorString()))});
    });
}

LoopbackServer::~LoopbackServer()
{
    m_timeouts.cancel();
    m_listener.close();
    finish(Outcome{QUrl(), std::make_exception_ptr(AuthError::cancelled())});
}

quint16 LoopbackServer::start()
{
    if (m_closed)
        throw AuthError::cancelled();
    if (m_listener.isListening())
        return m_port;
    // Bound to the IPv4 loopback address only; the system picks the port.
    if (!m_listener.listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw URLError(URLError::unknown, m_listener.errorString());
    m_port = m_listener.serverPort();
    return m_port;
}

QCoro::Task<QUrl> LoopbackServer::waitForCallback(double timeoutSeconds)
{
    const auto delay = std::chrono::milliseconds(static_cast<qint64>(qMax(0.0, timeoutSeconds) * 1000.0));
    if (!m_state->result)
        Async::startVoid(timeoutAfter(QPointer<LoopbackServer>(this), m_clock, delay, m_timeouts.child()));
    return awaitResult(m_state);
}

QCoro::Task<QUrl> LoopbackServer::awaitResult(std::shared_ptr<WaitState> state)
{
    // The notifier's signal reaches waiters through the event loop, never
    // inside the server's own call stack.
    if (!state->result)
        co_await qCoro(state->notifier, &Async::Notifier::fired);
    if (state->result->error)
        std::rethrow_exception(state->result->error);
    co_return QUrl(state->result->url); // a copy: every wait gets the same result
}

QCoro::Task<void> LoopbackServer::timeoutAfter(QPointer<LoopbackServer> server, std::shared_ptr<Async::Clock> clock,
                                              std::chrono::milliseconds delay, Async::CancelToken token)
{
    co_await clock->sleep(delay, token);
    if (server)
        server->finish(Outcome{QUrl(), std::make_exception_ptr(AuthError::timedOut())});
}

void LoopbackServer::cancel()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &LoopbackServer::cancel, Qt::QueuedConnection);
        return;
    }
    finish(Outcome{QUrl(), std::make_exception_ptr(AuthError::cancelled())});
    stop();
}

void LoopbackServer::stop()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &LoopbackServer::stop, Qt::QueuedConnection);
        return;
    }
    m_closed = true;
    m_listener.close();
    // Connections that were answered close themselves once their page is sent.
    const auto connections = m_connections;
    for (const auto &connection : connections) {
        if (!connection->answered)
            drop(connection);
    }
}

void LoopbackServer::acceptConnections()
{
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        if (m_closed) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The oldest connection makes room: the newest may be the browser's redirect.
        while (!m_connections.isEmpty() && m_connections.size() >= m_maxConnections) {
            const auto oldest = m_connections.first(); // a copy: drop() removes it from the list
            drop(oldest);
        }
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->idle = new QTimer(socket);
        connection->idle->setSingleShot(true);
        m_connections.append(connection);

        std::weak_ptr<Connection> weak = connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto c = weak.lock())
                readFrom(c);
        });
        connect(connection->idle, &QTimer::timeout, this, [this, weak] {
            if (auto c = weak.lock())
                idleTimedOut(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
            if (auto c = weak.lock())
                drop(c);
        });
        connection->idle->start(m_idleTimeout);
        // Data may already be waiting.
        if (socket->bytesAvailable() > 0)
            readFrom(connection);
    }
}

void LoopbackServer::drop(const std::shared_ptr<Connection> &connection)
{
    m_connections.removeAll(connection);
    if (QTcpSocket *socket = connection->socket) {
        connection->socket.clear();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void LoopbackServer::readFrom(const std::shared_ptr<Connection> &connection)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    if (connection->answered) {
        socket->readAll(); // nothing more is expected; keep the buffer empty
        return;
    }
    // The deadline set at accept stays: bytes trickling in do not extend it.
    connection->buffer += socket->read(readLimit + 1 - connection->buffer.size());
    const auto [endOfHead, terminator] = headEnd(connection->buffer);
    if (endOfHead >= 0 && endOfHead + terminator <= readLimit) {
        answer(connection, connection->buffer.left(endOfHead));
    } else if (connection->buffer.size() > readLimit) {
        // Too large for a redirect: never handed to the wait.
        socket->readAll();
        respond(connection, "404 Not Found", QStringLiteral("Not found"));
    }
}

std::pair<qsizetype, qsizetype> LoopbackServer::headEnd(const QByteArray &buffer)
{
    // The first empty line ends the head, whichever line ending the client uses.
    for (qsizetype lf = buffer.indexOf('\n'); lf >= 0; lf = buffer.indexOf('\n', lf + 1)) {
        qsizetype next = lf + 1;
        if (next < buffer.size() && buffer[next] == '\r')
            ++next;
        if (next < buffer.size() && buffer[next] == '\n') {
            const qsizetype end = (lf > 0 && buffer[lf - 1] == '\r') ? lf - 1 : lf;
            return {end, next + 1 - end};
        }
    }
    return {-1, 0};
}

void LoopbackServer::idleTimedOut(const std::shared_ptr<Connection> &connection)
{
    if (!connection->socket)
        return;
    if (connection->answered || connection->buffer.isEmpty()) {
        // An answer that could not be sent, or a connection opened and never
        // used (a browser's preconnect): just close it.
        drop(connection);
        return;
    }
    // A request whose head never ended: judge it by its request line when that is complete.
    if (connection->buffer.contains('\n'))
        answer(connection, connection->buffer);
    else
        respond(connection, "404 Not Found", QStringLiteral("Not found"));
}

void LoopbackServer::answer(const std::shared_ptr<Connection> &connection, const QByteArray &request)
{
    auto notFound = [&] { respond(connection, "404 Not Found", QStringLiteral("Not found")); };

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(request);
    if (decoder.hasError())
        text.clear();
    // Lines end in CR LF or in a bare LF.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    QString requestLine = lineEnd >= 0 ? text.left(lineEnd) : text;
    if (requestLine.endsWith(QLatin1Char('\r')))
        requestLine.chop(1);
    const QStringList pieces = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2 || pieces[0] != QLatin1String("GET"))
        return notFound();

    const QUrl url(QStringLiteral("http://127.0.0.1") + pieces[1], QUrl::StrictMode);
    if (!url.isValid())
        return notFound();
    if (url.path(QUrl::FullyDecoded) != m_callbackPath)
        return notFound();

    const bool success = !QUrlQuery(url).hasQueryItem(QStringLiteral("error"));
    respond(connection, "200 OK", page(success));
    finish(Outcome{url, nullptr});
}

void LoopbackServer::respond(const std::shared_ptr<Connection> &connection, const QByteArray &status, const QString &html)
{
    QTcpSocket *socket = connection->socket;
    if (!socket || connection->answered)
        return;
    connection->answered = true;
    const QByteArray body = html.toUtf8();
    QByteArray message = "HTTP/1.1 " + status + "\r\n";
    message += "Content-Type: text/html; charset=utf-8\r\n";
    message += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    message += "Cache-Control: no-store\r\n";
    message += "Connection: close\r\n";
    message += "\r\n";
    message += body;
    socket->write(message);
    socket->flush();
    // Closes once the answer has gone out, successful or not.
    socket->disconnectFromHost();
    connection->idle->start(m_idleTimeout);
}

void LoopbackServer::finish(Outcome outcome)
{
    if (m_state->result)
        return;
    m_state->result = std::move(outcome);
    m_timeouts.cancel();
    m_state->notifier->fire();
}

QString LoopbackServer::page(bool success)
{
    static const QString head = QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quorvanta</title>\n"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
        "<style>\n"
        ":root{color-scheme:light dark}\n"
        "body{font:15px system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;margin:0;"
        "background:Canvas;color:CanvasText}\n"
        "main{text-align:center;max-width:360px;padding:24px}\n"
        "h1{font-size:22px;margin:0 0 8px} p{opacity:.7;margin:0}\n"
        "</style></head><body><main><h1>");
    const QString title = success ? QCoreApplication::translate("LoopbackServer", "You're connected")
                                  : QCoreApplication::translate("LoopbackServer", "Sign-in didn't complete");
    const QString message = success
        ? QCoreApplication::translate("LoopbackServer", "You can close this tab. Return to Quorvanta in the panel to finish.")
        : QCoreApplication::translate("LoopbackServer", "Return to Quorvanta and try again.");
    return head + title + QStringLiteral("</h1><p>") + message + QStringLiteral("</p></main></body></html>");
}
