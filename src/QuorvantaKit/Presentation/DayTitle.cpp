#include "Presentation/DayTitle.h"

#include <QRegularExpression>

#include <cstdlib>

namespace {
bool isKorean(const QLocale &locale)
{
    return locale.language() == QLocale::Korean;
}

// The locale's own order of weekday, month and day, without the year and
// with short names: its long date format ("dddd, MMMM d, yyyy" in the US,
// "dddd, d MMMM yyyy" in Britain, "dddd, d. MMMM yyyy" in Germany) made
// into "ddd, MMM d", "ddd, d MMM" and "ddd, d. MMM".
QString weekdayMonthDayFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The year, with the separators that lead to it (or follow it at the start).
    static const QRegularExpression yearAfter(QStringLiteral("[\\s,./-]*\\by+\\b"));
    static const QRegularExpression yearFirst(QStringLiteral("^y+[\\s,./-]*"));
    format.remove(yearFirst);
    format.remove(yearAfter);
    format.replace(QStringLiteral("dddd"), QStringLiteral("ddd"));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// The same without the weekday: "MMM d", "d MMM", "d. MMM".
QString monthDayFormat(const QLocale &locale)
{
    QString format = weekdayMonthDayFormat(locale);
    static const QRegularExpression weekdayFirst(QStringLiteral("^ddd[\\s,.]*"));
    static const QRegularExpression weekdayAfter(QStringLiteral("[\\s,.]*\\bddd\\b"));
    format.remove(weekdayFirst);
    format.remove(weekdayAfter);
    return format.trimmed();
}

QString shortWeekday(const QDate &day, const QLocale &locale)
{
    return locale.toString(day, QStringLiteral("ddd"));
}
} // namespace

QString DayTitle::weekdayMonthDay(const QDate &day, const QLocale &locale)
{
    return locale.toString(day, isKorean(locale) ? QStringLiteral("M월 d일 (ddd)") : weekdayMonthDayFormat(locale));
}

QString DayTitle::monthDay(const QDate &day, const QLocale &locale)
{
    return locale.toString(day, isKorean(locale) ? QStringLiteral("M월 d일") : monthDayFormat(locale));
}

QString DayTitle::weekday(const QDate &day, const QLocale &locale)
{
    return locale.toString(day, QStringLiteral("dddd"));
}

DayTitle::Text DayTitle::make(int offset, const QDate &day, const QLocale &locale)
{
    switch (offset) {
    case -1: return {tr("Yesterday"), weekdayMonthDay(day, locale)};
    case 0: return {tr("Today"), weekdayMonthDay(day, locale)};
    case 1: return {tr("Tomorrow"), weekdayMonthDay(day, locale)};
    default: break;
    }
    if (std::abs(offset) <= 6)
        return {weekday(day, locale), monthDay(day, locale)};
    return {monthDay(day, locale), weekday(day, locale)};
}

QList<DayTitle::Text> DayTitle::shorter(int offset, const QDate &day, const QLocale &locale)
{
    const Text full = make(offset, day, locale);
    if (std::abs(offset) <= 1)
        return {full, {full.title, monthDay(day, locale)}};
    if (std::abs(offset) <= 6)
        return {full, {shortWeekday(day, locale), full.subtitle}};
    return {full, {full.title, shortWeekday(day, locale)}};
}

QString DayTitle::noMeetings(int offset, const QDate &day, const QLocale &locale)
{
    switch (offset) {
    case -1: return tr("No meetings yesterday");
    case 0: return tr("No meetings today");
    case 1: return tr("No meetings tomorrow");
    default: break;
    }
    return tr("No meetings on %1").arg(std::abs(offset) <= 6 ? weekday(day, locale) : monthDay(day, locale));
}
