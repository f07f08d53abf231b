/*
 * Keeps one zone behind a mutex, filled by the first current() and replaced by reread().
 */
#include "Platform/SystemTimeZone.h"

#include <mutex>
#include <optional>

namespace SystemTimeZone {

namespace {
std::mutex lock;
std::optional<QTimeZone> kept;
} // namespace

QTimeZone current()
{
    std::lock_guard guard(lock);
    if (!kept)
        kept = QTimeZone::systemTimeZone();
    return *kept;
}

QTimeZone reread()
{
    // Looked up before locking, so callers of current() don't wait for the file reads.
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::lock_guard guard(lock);
    kept = zone;
    return zone;
}

} // namespace SystemTimeZone
