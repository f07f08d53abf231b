#pragma once

// Runs a coroutine to completion from a plain test, spinning a nested event
// loop. Unlike QCoro::waitFor it gives back the task's error, and it gives up
// after a timeout instead of hanging the test program.

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace QuorvantaTest {

namespace detail {
struct AwaitState {
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
};

template <typename T>
QCoro::Task<void> runAwait(std::shared_ptr<AwaitState> state, std::shared_ptr<std::optional<T>> out, QCoro::Task<T> task)
{
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

inline QCoro::Task<void> runAwaitVoid(std::shared_ptr<AwaitState> state, QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

inline void spin(const std::shared_ptr<AwaitState> &state, std::chrono::milliseconds timeout)
{
    if (state->done)
        return;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &state->loop, &QEventLoop::quit);
    timer.start(timeout);
    state->loop.exec();
    if (!state->done)
        throw std::runtime_error("task did not finish in time");
}
} // namespace detail

template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto state = std::make_shared<detail::AwaitState>();
    auto out = std::make_shared<std::optional<T>>();
    detail::runAwait<T>(state, out, std::move(task));
    detail::spin(state, timeout);
    if (state->error)
        std::rethrow_exception(state->error);
    return std::move(**out);
}

inline void await(QCoro::Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto state = std::make_shared<detail::AwaitState>();
    detail::runAwaitVoid(state, std::move(task));
    detail::spin(state, timeout);
    if (state->error)
        std::rethrow_exception(state->error);
}

// Runs everything that is ready: coroutines resumed by signals continue on the
// next turn of the event loop, so a test calls this after an action that wakes them.
inline void drainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Processes events until the predicate holds or the timeout passes; returns the predicate.
template <typename Predicate>
bool spinUntil(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (predicate())
        return true;
    poll.start(2);
    limit.start(timeout);
    loop.exec();
    return predicate();
}

} // namespace QuorvantaTest
