#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

// The popup header's title and subtitle for a day `offset` days from today,
// and the sentence of a day without meetings. Dates are written in `locale`:
// its language and its order of weekday, month and day (Korean in its own
// fixed forms).
class DayTitle {
    Q_DECLARE_TR_FUNCTIONS(DayTitle)
public:
    struct Text {
        QString title;
        QString subtitle;
        bool operator==(const Text &) const = default;
    };

    static Text make(int offset, const QDate &day, const QLocale &locale = QLocale());
    // The title and subtitle from the longest to the shortest form: the full
    // one, then one with the date shortened ("Yesterday  Mar 4" without the
    // weekday, "Thu  Mar 5" and "Mar 12  Thu" with a short weekday), for a
    // header that has no room for the full one.
    static QList<Text> shorter(int offset, const QDate &day, const QLocale &locale = QLocale());
    static QString noMeetings(int offset, const QDate &day, const QLocale &locale = QLocale());

    // "Mon, Jan 5" / "Mon, 5 Jan" / "1월 5일 (월)".
    static QString weekdayMonthDay(const QDate &day, const QLocale &locale);
    // "Jan 5" / "5 Jan" / "1월 5일".
    static QString monthDay(const QDate &day, const QLocale &locale);
    // "Monday" / "월요일".
    static QString weekday(const QDate &day, const QLocale &locale);
};
