#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace QuorvantaTest {

// A named pipe that tells whether anything opened it for reading, without
// ever blocking the reader for long: a helper thread holds the writing end
// open just long enough for each reader's open() to return, then closes it,
// so the reader sees an empty file. A view that must not read a file named by
// outside text is pointed at it; a read shows up in `wasRead()` instead of
// hanging the test as a bare pipe would.
class WatchedFifo {
public:
    explicit WatchedFifo(QString path);
    ~WatchedFifo();
    WatchedFifo(const WatchedFifo &) = delete;
    WatchedFifo &operator=(const WatchedFifo &) = delete;

    QString path() const { return m_path; }
    bool wasRead() const { return m_read.load(); }
    // Whether it was read since the last call; starts afresh.
    bool takeRead() { return m_read.exchange(false); }

private:
    void serve();

    QString m_path;
    std::atomic<bool> m_read{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace QuorvantaTest
