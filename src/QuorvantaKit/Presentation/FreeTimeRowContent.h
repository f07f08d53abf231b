#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The texts of a free gap between meetings.
class FreeTimeRowContent {
    Q_DECLARE_TR_FUNCTIONS(FreeTimeRow)
public:
    // The gap's length: whole minutes (halves away from zero) as "2 hr",
    // "1 hr 30 min" or "45 min".
    static QString length(double seconds);
    // "until <end>" with the end's time in the short style.
    static QString until(const QDateTime &end, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                         const QLocale &locale = QLocale());
    static QString freeWord();
    static QString separator();
    // The row's pill as one line: "Free · 1 hr 30 min · until 2:00 PM".
    static QString pillText(const QDateTime &start, const QDateTime &end,
                            const QTimeZone &zone = QTimeZone::systemTimeZone(), const QLocale &locale = QLocale());
};
