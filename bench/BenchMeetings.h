#pragma once

// A busy day for the benchmarks that start the app or open its popup.
#include "Models/Meeting.h"
#include "Services/Google/CalendarFetch.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace BenchMeetings {

// Today's 30 meetings from 07:00, 25 minutes apart, 20 minutes each, with attendees.
inline std::vector<Meeting> thirtyMeetings()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
    std::vector<Meeting> meetings;
    for (int i = 0; i < 30; ++i) {
        Meeting m;
        m.eventID = QStringLiteral("e%1").arg(i);
        m.calendarID = QStringLiteral("primary");
        m.id = m.calendarID + u'|' + m.eventID;
        m.title = QStringLiteral("Meeting %1 with the partner team").arg(i);
        m.start = QDateTime(today, QTime(7, 0), zone).addSecs(i * 25 * 60).toUTC();
        m.end = m.start.addSecs(20 * 60);
        m.location = QStringLiteral("Room %1").arg(i);
        m.details = QStringLiteral("Agenda: review, plan, next steps.");
        for (int a = 0; a < 4; ++a)
            m.attendees.push_back(Attendee{QStringLiteral("person%1-%2@partner.test").arg(i).arg(a),
                                           QStringLiteral("Person %1-%2").arg(i).arg(a)});
        meetings.push_back(m);
    }
    return meetings;
}

// A calendar that answers every fetch with the same meetings.
inline QCoro::Task<CalendarFetch> fetchSame(std::vector<Meeting> meetings)
{
    co_return CalendarFetch{std::move(meetings), {}, false};
}

} // namespace BenchMeetings
