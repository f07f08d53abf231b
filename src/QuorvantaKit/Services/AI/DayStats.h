#pragma once

#include "Models/Meeting.h"
#include "Services/AI/BriefDateCoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

class JSONReader;

// The numbers of one day's meetings, shown as chips on the brief card.
// Only meetings that count are in them: not all-day, not declined.
struct DayStats {
    qint64 count = 0;
    // Minutes in meetings; overlapping meetings count in full.
    qint64 totalMinutes = 0;
    std::optional<QDateTime> firstStart;
    // Meetings the user organises with at least one other person.
    qint64 hostingCount = 0;
    // Meetings with someone from another mail domain than the user's.
    qint64 externalCount = 0;
    // The longest free stretch of the working day (09:00 to 18:00), at least
    // 45 minutes; both present or both absent.
    std::optional<QDateTime> freeStart;
    std::optional<QDateTime> freeEnd;

    bool operator==(const DayStats &) const = default;

    // The numbers of the day that holds `day` in `zone`, from meetings in any
    // order (all-day and declined ones are left out here).
    static DayStats compute(const std::vector<Meeting> &meetings, const QDateTime &day,
                            const std::optional<QString> &selfEmail, const QTimeZone &zone);

    // The time in meetings for display: "2 h", "1.5 h" (one decimal, a point in every language).
    QString hoursText() const;

    // Keys are the field names; absent optional fields are left out.
    QJsonObject toJSON(BriefDateCoding coding = BriefDateCoding::referenceSeconds) const;
    static DayStats fromJSON(const JSONReader &reader, BriefDateCoding coding = BriefDateCoding::referenceSeconds);
};
