#pragma once

// Stand-ins for what the Google clients are given: an access-token source
// that records whether a forced refresh was asked for, and a clock whose
// sleeps end at once and are recorded.

#include "Support/Async.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace QuorvantaTest {

// Hands out "token-1", "token-2", ... and records each call's forceRefresh flag.
class TokenScript {
public:
    std::vector<bool> forced;
    std::exception_ptr failWith;

    std::function<QCoro::Task<QString>(bool, Async::CancelToken)> provider()
    {
        return [this](bool forceRefresh, Async::CancelToken waiter) { return next(this, forceRefresh, std::move(waiter)); };
    }

private:
    static QCoro::Task<QString> next(TokenScript *self, bool forceRefresh, Async::CancelToken waiter)
    {
        waiter.throwIfCancelled();
        self->forced.push_back(forceRefresh);
        if (self->failWith)
            std::rethrow_exception(self->failWith);
        co_return QStringLiteral("token-%1").arg(self->forced.size());
    }
};

// Sleeps return at once (after checking the token) and are recorded in milliseconds.
class RecordingClock final : public Async::Clock {
public:
    std::vector<qint64> waitsMs;
    QDateTime current = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

    QDateTime now() const override { return current; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, Async::CancelToken token) override
    {
        return record(this, duration, std::move(token));
    }

private:
    static QCoro::Task<void> record(RecordingClock *self, std::chrono::milliseconds duration, Async::CancelToken token)
    {
        token.throwIfCancelled();
        self->waitsMs.push_back(duration.count());
        co_return;
    }
};

} // namespace QuorvantaTest
