/*
 * Learns of clock changes from a kernel timer that is there to be cancelled, not to expire.
 * start() creates and arms the timer and has the event loop watch its descriptor; readable() finds
 * out why it woke, arms the timer again and then calls the handler.
 */
#include "Platform/TimerfdClockChangeSource.h"

#include "Support/Log.h"

#include <cerrno>
#include <limits>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

TimerfdClockChangeSource::TimerfdClockChangeSource() = default;

TimerfdClockChangeSource::~TimerfdClockChangeSource()
{
    // The notifier goes first, so that the event loop doesn't watch a descriptor that is already
    // closed.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void TimerfdClockChangeSource::start(Handler handler)
{
    m_handler = std::move(handler);
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0 || !arm()) {
        Log::shared().write(Log::Level::notice, Log::Category::app, QStringLiteral("clock_change.unavailable"),
                            QStringLiteral("Clock changes are not reported"), {{QStringLiteral("errno"), errno}});
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readable(); });
}

bool TimerfdClockChangeSource::arm()
{
    // An absolute expiry far in the future: the timer never fires by itself,
    // only its cancellation on a clock change is of interest.
    itimerspec spec{};
    spec.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void TimerfdClockChangeSource::readable()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    const bool changed = n < 0 && errno == ECANCELED;
    // There was nothing to read, so the timer is left as it is.
    if (n < 0 && errno == EAGAIN)
        return;
    // Armed before the handler runs, so a clock change during the handler is caught too.
    arm();
    if (changed && m_handler)
        m_handler();
}
