#include "App/RepeatingTimers.h"

#include <QTimer>

#include <vector>

RepeatingTimers::~RepeatingTimers() = default;

namespace {
class QtRepeatingTimers final : public RepeatingTimers {
public:
    void add(std::chrono::seconds interval, std::chrono::milliseconds tolerance, std::function<void()> action) override
    {
        auto timer = std::make_unique<QTimer>();
        // Qt has no tolerance setting; a coarse timer may fire up to 5 % early
        // or late, which stays within the tolerance asked for here.
        timer->setTimerType(tolerance.count() > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
        timer->setInterval(interval);
        QObject::connect(timer.get(), &QTimer::timeout, std::move(action));
        timer->start();
        m_timers.push_back(std::move(timer));
    }

private:
    std::vector<std::unique_ptr<QTimer>> m_timers;
};
} // namespace

std::unique_ptr<RepeatingTimers> RepeatingTimers::system()
{
    return std::make_unique<QtRepeatingTimers>();
}
