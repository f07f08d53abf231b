#include "Presentation/DayTitle.h"

#include <cstdlib>

namespace {
bool isKorean(const QLocale &locale)
{
    return locale.language() == QLocale::Korean;
}

QLocale dateLocale(const QLocale &locale)
{
    return isKorean(locale) ? locale : QLocale(QLocale::English, QLocale::UnitedStates);
}
} // namespace

QString DayTitle::weekdayMonthDay(const QDate &day, const QLocale &locale)
{
    return dateLocale(locale).toString(day, isKorean(locale) ? QStringLiteral("M월 d일 (ddd)") : QStringLiteral("ddd, MMM d"));
}

QString DayTitle::monthDay(const QDate &day, const QLocale &locale)
{
    return dateLocale(locale).toString(day, isKorean(locale) ? QStringLiteral("M월 d일") : QStringLiteral("MMM d"));
}

QString DayTitle::weekday(const QDate &day, const QLocale &locale)
{
    return dateLocale(locale).toString(day, QStringLiteral("dddd"));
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
