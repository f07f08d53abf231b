/*
 * Watches the local date with a single-shot timer that is armed again after each firing. start()
 * notes today's date, and fired() compares it with the date it finds and calls the handler only
 * when they differ.
 */
#include "Platform/MidnightDayChangeSource.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

MidnightDayChangeSource::MidnightDayChangeSource()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fired(); });
}

MidnightDayChangeSource::~MidnightDayChangeSource() = default;

void MidnightDayChangeSource::start(Handler handler)
{
    m_handler = std::move(handler);
    m_date = QDate::currentDate();
    arm();
}

qint64 MidnightDayChangeSource::nextCheckIn(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const QDateTime midnight = local.date().addDays(1).startOfDay();
    // A little past midnight, so the date has surely turned when the timer fires.
    const qint64 untilMidnight = local.msecsTo(midnight) + 500;
    // At 23:59:59.900 the wait of 100 + 500 ms is raised to 1000; at noon the twelve hours are cut
    // to 3600000.
    return std::clamp<qint64>(untilMidnight, 1000, 3600 * 1000);
}

void MidnightDayChangeSource::arm()
{
    m_timer.start(static_cast<int>(nextCheckIn(QDateTime::currentDateTime())));
}

void MidnightDayChangeSource::fired()
{
    const QDate today = QDate::currentDate();
    const bool changed = today != m_date;
    m_date = today;
    arm();
    if (changed && m_handler)
        m_handler();
}
