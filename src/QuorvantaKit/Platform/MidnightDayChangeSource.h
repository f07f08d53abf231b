#pragma once

#include "Platform/DayChangeSource.h"

#include <QDate>
#include <QTimer>

// Day-change reports from a timer armed for the next local midnight. The timer
// runs on the monotonic clock, so it is re-armed at least every hour and
// compares the local date on each firing: a clock or time-zone change that
// moves the date is reported within the hour (and at once by the clock and
// time-zone sources).
class MidnightDayChangeSource final : public DayChangeSource {
public:
    MidnightDayChangeSource();
    ~MidnightDayChangeSource() override;

    void start(Handler handler) override;

    // Milliseconds until the next check: the next local midnight, at most one hour.
    static qint64 nextCheckIn(const QDateTime &now);

private:
    void arm();
    void fired();

    Handler m_handler;
    QTimer m_timer;
    QDate m_date;
};
