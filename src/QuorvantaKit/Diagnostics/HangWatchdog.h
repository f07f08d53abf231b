#pragma once

#include <QObject>


#include <atomic>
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
//
// It costs nothing while the app rests: it follows the main event loop (the
// loop about to block, an event delivered) and, while the loop waits for
// work, waits without a deadline itself. Only once the loop has been busy for
// a moment does it start posting its calls. Without an application object to
// follow it treats the loop as always busy.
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
        bool isOutstanding() const { return m_outstanding; }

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
        // The main loop is blocked waiting for work (set and cleared on the main thread).
        std::atomic<bool> loopIdle{false};
        // The watchdog's thread waits for loopIdle to change and wants to hear of it.
        bool watching = false;
        explicit Shared(qint64 threshold) : state(threshold) {}
        // From the main thread: the loop blocks, or delivers an event.
        void loopBlocks();
        void loopWakes();
    };

    void run();
    void observeLoop();
    void stopObserving();

    qint64 m_threshold;
    QObject *m_target; // outlives the watchdog (its owner)
    std::function<void(qint64)> m_onHang;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    QObject *m_observer = nullptr; // on the main thread while started
};
