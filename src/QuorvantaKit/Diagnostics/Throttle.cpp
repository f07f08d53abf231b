/*
 * Allows a key when it is new or its last allowed pass is at least the interval old.
 */
#include "Diagnostics/Throttle.h"

bool Throttle::allow(const QString &key, const QDateTime &now)
{
    std::lock_guard guard(m_lock);
    const auto it = m_last.constFind(key);
    if (it != m_last.cend() && static_cast<double>(it.value().msecsTo(now)) / 1000.0 < m_interval)
        return false;
    m_last.insert(key, now);
    return true;
}
