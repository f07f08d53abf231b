#pragma once

// Shared by every fuzz target: a Qt application object (some types need
// one), the test-run mark (the log writes into the per-user test folder), a
// property check that stops the run where it fails, and a way to run a
// coroutine to its end.

#include "Support/Async.h"
#include "Support/Log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QString>

#include <optional>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

inline void setUp()
{
    static const bool ready = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        Log::markTestProgram();
        new QCoreApplication(argc, argv);
        return true;
    }();
    (void)ready;
}

// Fontconfig, which the GUI application's fonts load, keeps its caches to the
// end of the process; the leak check at the end ignores them.
extern "C" __attribute__((weak)) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// setUp() with a GUI application on the offscreen platform, for targets whose
// types need fonts or images (text documents).
inline void setUpGui()
{
    static const bool ready = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        Log::markTestProgram();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
        return true;
    }();
    (void)ready;
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void failed(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

// Runs the task on the event loop until it ends, at most `timeoutMs`; none
// when it did not end in time. Objects deleted later are deleted before it returns.
template <typename T>
std::optional<Async::Result<T>> await(QCoro::Task<T> task, int timeoutMs = 8000)
{
    auto outcome = std::make_shared<std::optional<Async::Result<T>>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    Async::start<T>(std::move(task), [outcome, waiting](Async::Result<T> result) {
        *outcome = std::move(result);
        if (waiting)
            waiting->quit();
    });
    if (!*outcome) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
        loop.exec();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return *outcome;
}

} // namespace Fuzz

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : Fuzz::failed(#condition, __FILE__, __LINE__))
