#include "Services/AI/ZonedTime.h"

#include <algorithm>
#include <vector>

namespace ZonedTime {

std::optional<QDateTime> at(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;

    // The wall-clock reading taken as if it were UTC; every instant that
    // shows this reading in the zone is this minus the offset then in force.
    const QDateTime naive(date, time, QTimeZone::utc());
    const qint64 naiveSeconds = naive.toSecsSinceEpoch();

    // Offsets that can be in force near the reading: a day before and after
    // it, and at it. Two suffice around any single change.
    std::vector<int> offsets;
    for (const qint64 probe : {naiveSeconds - 86400, naiveSeconds, naiveSeconds + 86400}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe, QTimeZone::utc()));
        if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
            offsets.push_back(offset);
    }

    std::optional<qint64> earliest;
    for (const int offset : offsets) {
        const qint64 candidate = naiveSeconds - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(candidate, QTimeZone::utc())) == offset)
            earliest = earliest ? std::min(*earliest, candidate) : candidate;
    }
    if (earliest)
        return QDateTime::fromSecsSinceEpoch(*earliest, QTimeZone::utc());

    // The reading falls in a gap: the first existing time after it is the
    // moment of the change, which lies between the candidates.
    const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    const QDateTime from = QDateTime::fromSecsSinceEpoch(naiveSeconds - *high - 1, QTimeZone::utc());
    const QTimeZone::OffsetData change = zone.nextTransition(from);
    if (change.atUtc.isValid() && change.atUtc.toSecsSinceEpoch() <= naiveSeconds - *low)
        return change.atUtc.toUTC();
    return std::nullopt;
}

} // namespace ZonedTime
