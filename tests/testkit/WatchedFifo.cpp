#include "WatchedFifo.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace QuorvantaTest {

WatchedFifo::WatchedFifo(QString path) : m_path(std::move(path))
{
    if (::mkfifo(QFile::encodeName(m_path).constData(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    m_thread = std::thread([this] { serve(); });
}

WatchedFifo::~WatchedFifo()
{
    m_stopping = true;
    // A reader of our own lets the helper's open() return.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_thread.join();
    if (fd >= 0)
        ::close(fd);
    ::unlink(QFile::encodeName(m_path).constData());
}

void WatchedFifo::serve()
{
    const QByteArray name = QFile::encodeName(m_path);
    for (;;) {
        // Blocks until a reader opens the pipe.
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        if (m_stopping) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        if (fd < 0)
            return;
        m_read = true;
        ::close(fd); // the reader sees the end of the file
        // While that reader still holds the pipe, the next open() returns at
        // once: let the reader run.
        std::this_thread::yield();
    }
}

} // namespace QuorvantaTest
