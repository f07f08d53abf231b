/*
 * Builds display formats by editing the locale's own long date format, so the order of day, month
 * and year stays the locale's. The month-day format is cut from the abbreviated one, so a change
 * there reaches both. The text functions convert the instant to the zone before reading its date
 * or time, since the calendar day depends on the zone.
 */
#include "Services/AI/DateStyle.h"

#include <QRegularExpression>

namespace DateStyle {

QString abbreviatedDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Drop the weekday together with the separators that tie it to the rest.
    static const QString weekday = QStringLiteral("dddd");
    const qsizetype at = format.indexOf(weekday);
    if (at >= 0) {
        qsizetype from = at;
        qsizetype to = at + weekday.size();
        auto isSeparator = [](QChar c) { return c.isSpace() || c == u',' || c == u'\u060C' || c == u'\u3001'; };
        // For "dddd, MMMM d, yyyy" this moves past ", " as well, and the removal leaves "MMMM d,
        // yyyy".
        while (to < format.size() && isSeparator(format.at(to)))
            ++to;
        if (to == format.size()) // a trailing weekday takes the separators before it instead
            while (from > 0 && isSeparator(format.at(from - 1)))
                --from;
        format.remove(from, to - from);
    }
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString abbreviatedDate(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return locale.toString(instant.toTimeZone(zone).date(), abbreviatedDateFormat(locale));
}

QString abbreviatedMonthDayFormat(const QLocale &locale)
{
    // The year with its own marker (年, 년) and the separators around it.
    static const QRegularExpression year(QStringLiteral("[\\s,./-]*y+[年년]?[\\s,./-]*"));
    QString format = abbreviatedDateFormat(locale);
    // In "MMM d, yyyy" the match is ", yyyy". A space goes in rather than nothing, so that parts
    // on both sides of a year stay apart; at either end it is trimmed.
    format.replace(year, QStringLiteral(" "));
    return format.trimmed();
}

QString abbreviatedMonthDay(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return locale.toString(instant.toTimeZone(zone).date(), abbreviatedMonthDayFormat(locale));
}

QString shortTime(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return locale.toString(instant.toTimeZone(zone).time(), QLocale::ShortFormat);
}

QString abbreviatedDateTime(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return abbreviatedDate(instant, zone, locale) + QLatin1Char(' ') + shortTime(instant, zone, locale);
}

} // namespace DateStyle
