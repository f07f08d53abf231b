#include "Presentation/FreeTimeRowContent.h"

#include <cmath>

QString FreeTimeRowContent::length(double seconds)
{
    const qint64 minutes = qint64(std::round(seconds / 60.0)); // std::round takes halves away from zero
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes - hours * 60;
    if (rest == 0)
        return tr("%1 hr").arg(hours);
    if (hours != 0)
        return tr("%1 hr %2 min").arg(hours).arg(rest);
    return tr("%1 min").arg(rest);
}

QString FreeTimeRowContent::until(const QDateTime &end, const QTimeZone &zone, const QLocale &locale)
{
    return tr("until %1").arg(locale.toString(end.toTimeZone(zone).time(), QLocale::ShortFormat));
}

QString FreeTimeRowContent::freeWord()
{
    return tr("Free");
}

QString FreeTimeRowContent::separator()
{
    return tr("·");
}

QString FreeTimeRowContent::pillText(const QDateTime &start, const QDateTime &end, const QTimeZone &zone,
                                     const QLocale &locale)
{
    const QString dot = QLatin1Char(' ') + separator() + QLatin1Char(' ');
    return freeWord() + dot + length(double(start.msecsTo(end)) / 1000.0) + dot + until(end, zone, locale);
}
