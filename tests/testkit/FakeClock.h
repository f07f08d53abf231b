#pragma once

#include "Support/Async.h"

#include <QDateTime>
#include <QTimeZone>

#include <map>

namespace QuorvantaTest {

// A clock that moves only when told. Sleeps end when advance() passes their
// deadline, in deadline order, so time-dependent code runs deterministically:
// each woken sleeper runs on before the next deadline is looked at.
class FakeClock final : public Async::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));

    QDateTime now() const override { return m_now; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, Async::CancelToken token) override;

    void set(const QDateTime &now) { m_now = now.toUTC(); }
    // Moves time forward, waking every sleeper whose deadline is reached.
    void advance(std::chrono::milliseconds by);
    // How many sleeps are waiting.
    int pendingSleeps() const { return static_cast<int>(m_sleepers.size()); }

private:
    struct Sleeper {
        QDateTime deadline;
        Async::Notifier *notifier;
    };
    QDateTime m_now;
    quint64 m_nextId = 1;
    std::map<quint64, Sleeper> m_sleepers;
};

} // namespace QuorvantaTest
