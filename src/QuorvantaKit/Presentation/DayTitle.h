#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QString>

// The popover header's title and subtitle for a day `offset` days from today,
// and the sentence of a day without meetings. Dates follow `locale`'s
// language (English and Korean forms; other languages use English forms).
class DayTitle {
    Q_DECLARE_TR_FUNCTIONS(DayTitle)
public:
    struct Text {
        QString title;
        QString subtitle;
        bool operator==(const Text &) const = default;
    };

    static Text make(int offset, const QDate &day, const QLocale &locale = QLocale());
    static QString noMeetings(int offset, const QDate &day, const QLocale &locale = QLocale());

    // "Mon, Jan 5" / "1월 5일 (월)".
    static QString weekdayMonthDay(const QDate &day, const QLocale &locale);
    // "Jan 5" / "1월 5일".
    static QString monthDay(const QDate &day, const QLocale &locale);
    // "Monday" / "월요일".
    static QString weekday(const QDate &day, const QLocale &locale);
};
