#pragma once

// A bare TCP client for driving the loopback listener byte by byte: it runs on
// a thread of its own (the listener runs on the test's event loop), sends the
// given chunks with pauses between them and reads until the server closes.

#include "testkit/AwaitTask.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace QuorvantaTest {

struct RawExchange {
    bool connected = false;
    QByteArray response;
    bool closedByServer = false;
};

inline RawExchange rawExchange(quint16 port, QList<QByteArray> chunks, std::chrono::milliseconds pause,
                               std::chrono::milliseconds readTimeout)
{
    RawExchange out;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return out;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return out;
    }
    out.connected = true;
    timeval tv{};
    tv.tv_sec = readTimeout.count() / 1000;
    tv.tv_usec = (readTimeout.count() % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    for (int i = 0; i < chunks.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(pause);
        (void)::send(fd, chunks[i].constData(), chunks[i].size(), MSG_NOSIGNAL);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            out.response.append(buffer, n);
            continue;
        }
        out.closedByServer = (n == 0) || (n < 0 && errno == ECONNRESET);
        break;
    }
    ::close(fd);
    return out;
}

// Starts an exchange on its own thread.
inline std::future<RawExchange> startExchange(quint16 port, QList<QByteArray> chunks,
                                              std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                                              std::chrono::milliseconds readTimeout = std::chrono::seconds(5))
{
    return std::async(std::launch::async, rawExchange, port, std::move(chunks), pause, readTimeout);
}

// Spins the event loop until the exchange has ended and gives its outcome.
inline RawExchange finishExchange(std::future<RawExchange> &future, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    spinUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
    return future.get();
}

inline RawExchange exchange(quint16 port, QList<QByteArray> chunks, std::chrono::milliseconds pause = std::chrono::milliseconds(0))
{
    auto future = startExchange(port, std::move(chunks), pause);
    return finishExchange(future);
}

inline QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
}

} // namespace QuorvantaTest
