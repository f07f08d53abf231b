/*
 * Books retries for failed automatic generations and hands back the keys whose time has come.
 * failed() puts a time in `due`, and takeDue() removes it again, so a retry that fails has to go
 * through failed() once more. No clock is read here: the caller passes in each time.
 */
#include "App/AutoPrepRetries.h"

#include "Services/AI/KavriError.h"
#include "Services/AI/ManagedAI.h"
#include "Support/HTTPError.h"
#include "Support/Log.h"
#include "Support/URLError.h"

#include <algorithm>

std::optional<QDateTime> AutoPrepRetries::failed(const QString &key, const std::exception_ptr &error,
                                                 const QDateTime &now)
{
    const bool offline = Log::isNoNetwork(error);
    // Tested before anything is changed, so a lasting failure leaves an earlier booking and the
    // streak as they were.
    if (!isTransient(error))
        return std::nullopt;
    qint64 delay = 0;
    if (offline) {
        const int streak = ++offlineStreak[key];
        // 120 × 2^(n−1), capped; the shift is bounded so it never overflows.
        const int doublings = std::min(streak - 1, 16);
        // Third offline failure in a row: 120 << 2 gives 480 seconds. The fifth gives 1920, cut to
        // 1800.
        delay = std::min(maxOfflineDelaySeconds, firstOfflineDelaySeconds << doublings);
    } else {
        // The key stays in `used` after its retry is taken, so a second online failure gets none
        // until reset() drops the key.
        if (used.contains(key))
            return std::nullopt;
        used.insert(key);
        delay = onlineDelaySeconds;
    }
    const QDateTime at = now.addSecs(delay);
    due[key] = at;
    return at;
}

QStringList AutoPrepRetries::takeDue(const QDateTime &now)
{
    // std::map keeps its keys in ascending order (QString compares by UTF-16
    // code units, the plain string order of alert keys).
    QStringList keys;
    for (auto it = due.begin(); it != due.end();) {
        if (it->second <= now) {
            keys.append(it->first);
            // erase() returns the next entry, so only the other branch advances the iterator.
            it = due.erase(it);
        } else {
            ++it;
        }
    }
    return keys;
}

void AutoPrepRetries::bringForward(const QDateTime &date)
{
    for (auto &[key, at] : due)
        at = std::min(at, date);
    // With the streak gone, the next offline failure waits 120 seconds again.
    offlineStreak.clear();
}

void AutoPrepRetries::reset(const QSet<QString> &keys)
{
    std::erase_if(due, [&](const auto &entry) { return !keys.contains(entry.first); });
    std::erase_if(offlineStreak, [&](const auto &entry) { return !keys.contains(entry.first); });
    used.intersect(keys);
}

void AutoPrepRetries::forget(const QString &key)
{
    due.erase(key);
    offlineStreak.erase(key);
}

bool AutoPrepRetries::isTransient(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        // Rethrowing lets the handlers below pick the error by its type.
        std::rethrow_exception(error);
    } catch (const ManagedAI::ManagedError &managed) {
        return managed.kind() == ManagedAI::ManagedError::Kind::refused && managed.status() >= 500;
    } catch (const KavriError &kavri) {
        return kavri.kind() == KavriError::Kind::http && kavri.status() >= 500;
    } catch (const HTTPError &http) {
        return http.status() >= 500;
    } catch (const URLError &url) {
        switch (url.urlCode()) {
        case URLError::timedOut:
        case URLError::networkConnectionLost:
        case URLError::notConnectedToInternet:
        case URLError::cannotConnectToHost:
        case URLError::cannotFindHost:
        case URLError::dnsLookupFailed:
            return true;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}
