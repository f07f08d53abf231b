#include "Presentation/CopyConfirmation.h"

#include <algorithm>

void CopyConfirmation::tap(Time now)
{
    // Taps whose reset lies before this one no longer matter.
    std::erase_if(m_taps, [&](Time t) { return t + resetAfter < now; });
    m_taps.push_back(now);
}

bool CopyConfirmation::isCopied(Time now) const
{
    Time lastTap{};
    bool tapped = false;
    for (Time t : m_taps)
        if (t <= now && (!tapped || t > lastTap)) {
            lastTap = t;
            tapped = true;
        }
    if (!tapped)
        return false;
    // A reset of any tap at or after the last tap and up to now clears it.
    return std::none_of(m_taps.begin(), m_taps.end(), [&](Time t) {
        const Time reset = t + resetAfter;
        return reset >= lastTap && reset <= now;
    });
}
