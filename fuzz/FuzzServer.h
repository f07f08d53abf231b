#pragma once

// A loopback HTTP server for the fuzz targets that feed the HTTP layer and its
// clients: each request (head and announced body) is given to a handler whose
// raw answer bytes are written back before the connection is closed.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>
#include <functional>
#include <memory>

namespace Fuzz {

class Server {
public:
    // The raw answer to one request (request line, headers and body as sent).
    using Handler = std::function<QByteArray(const QByteArray &request)>;

    Server()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            std::abort();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:<port>"
    QByteArray authority() const { return "127.0.0.1:" + QByteArray::number(port()); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every request received since the last clear, in order.
    const QList<QByteArray> &received() const { return m_received; }
    void clear() { m_received.clear(); }

    // The path and query of a request's first line.
    static QByteArray target(const QByteArray &request)
    {
        const QByteArray line = request.left(request.indexOf('\r'));
        const QList<QByteArray> pieces = line.split(' ');
        return pieces.size() >= 2 ? pieces[1] : QByteArray();
    }

    static QByteArray answer(int status, const QByteArray &body, const QByteArray &type = "application/json")
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
            *buffer += socket->readAll();
            const qsizetype head = buffer->indexOf("\r\n\r\n");
            if (head < 0 || *answered)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : buffer->left(head).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer->size() < head + 4 + length)
                return;
            *answered = true;
            m_received.append(*buffer);
            socket->write(m_handler ? m_handler(*buffer) : answer(404, QByteArray()));
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<QByteArray> m_received;
};

} // namespace Fuzz
