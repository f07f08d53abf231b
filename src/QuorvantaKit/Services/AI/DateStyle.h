#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The locale's date and time styles used by the generated material and the
// note footer: the abbreviated date ("Mar 2, 2026", "2026년 3월 2일") and the
// short time ("9:15 AM", "오전 9:15"), both read in a given zone.
namespace DateStyle {

// The locale's long date form without its weekday and with the short month name.
QString abbreviatedDateFormat(const QLocale &locale);
QString abbreviatedDate(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
QString shortTime(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
// The abbreviated date without its year ("Jan 5", "1월 5일").
QString abbreviatedMonthDayFormat(const QLocale &locale);
QString abbreviatedMonthDay(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
// The abbreviated date, a space and the short time.
QString abbreviatedDateTime(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);

} // namespace DateStyle
