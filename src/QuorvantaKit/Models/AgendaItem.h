#pragma once

#include "Models/Meeting.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

// One row of the day list: a meeting, or free time between meetings that is
// long enough to show.
class AgendaItem {
public:
    struct Free {
        QDateTime start;
        QDateTime end;

        bool operator==(const Free &) const = default;
    };

    static AgendaItem meeting(Meeting meeting) { return AgendaItem(std::move(meeting)); }
    static AgendaItem free(QDateTime start, QDateTime end) { return AgendaItem(Free{std::move(start), std::move(end)}); }

    bool isMeeting() const { return std::holds_alternative<Meeting>(m_value); }
    bool isFree() const { return std::holds_alternative<Free>(m_value); }
    // The payloads; null when the row is of the other kind.
    const Meeting *meetingValue() const { return std::get_if<Meeting>(&m_value); }
    const Free *freeValue() const { return std::get_if<Free>(&m_value); }

    // Unique within one timeline: the meeting's id, or "free|" and the start
    // in seconds since 1970 as a shortest floating-point text ("free|120.0").
    QString id() const;

    bool operator==(const AgendaItem &) const = default;

    // The rows of a day: every meeting in the given order and, before a
    // meeting that counts (not all-day, not declined), a free row when at least
    // `minimumGap` seconds passed since `after` or the end of the meetings that
    // counted before it.
    static std::vector<AgendaItem> timeline(const std::vector<Meeting> &meetings,
                                            const std::optional<QDateTime> &after, double minimumGap);

private:
    explicit AgendaItem(std::variant<Meeting, Free> value) : m_value(std::move(value)) {}

    std::variant<Meeting, Free> m_value;
};
