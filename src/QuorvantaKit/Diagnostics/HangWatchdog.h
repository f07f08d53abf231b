#pragma once

#include <QObject>


#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Notices the main thread not turning its event loop: a thread of its own
// posts a call to the main thread and, when that call has not run within the
// threshold, reports one hang. The next hang is reported only after the main
// thread has answered again. While paused (a modal dialog that blocks the
// main thread on purpose) nothing is reported.
class HangWatchdog {
public:
    // The decisions, driven with explicit times (milliseconds of a steady clock).
    class State {
    public:
        explicit State(qint64 thresholdMs) : m_threshold(thresholdMs) {}
        // True when a new call should be posted (none is outstanding); notes the time.
        bool shouldPing(qint64 now);
        // The main thread ran the posted call.
        void answered();
        // True once per hang: a call unanswered for at least the threshold while not paused.
        bool hangAt(qint64 now);
        void pause();
        // Time spent paused does not count towards a hang.
        void resume(qint64 now);
        bool isPaused() const { return m_paused; }

    private:
        qint64 m_threshold;
        bool m_outstanding = false;
        qint64 m_pingedAt = 0;
        bool m_reported = false;
        bool m_paused = false;
    };

    // target: an object living on the main thread; onHang runs on the watchdog's thread.
    HangWatchdog(qint64 thresholdMs, QObject *target, std::function<void(qint64 thresholdMs)> onHang);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;

    void start();
    void stop();
    void pause();
    void resume();

    static qint64 steadyNow();

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        State state;
        bool stopping = false;
        explicit Shared(qint64 threshold) : state(threshold) {}
    };

    void run();

    qint64 m_threshold;
    QObject *m_target; // outlives the watchdog (its owner)
    std::function<void(qint64)> m_onHang;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
