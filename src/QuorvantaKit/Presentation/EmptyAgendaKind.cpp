/*
 * Builds the four states of an empty agenda and compares them. The factories leave the fields a
 * state does not use empty, and equality looks only at the fields its case carries.
 */
#include "Presentation/EmptyAgendaKind.h"

EmptyAgendaKind EmptyAgendaKind::free(const QString &title, const QDateTime &day)
{
    return {Case::free, title, day};
}

EmptyAgendaKind EmptyAgendaKind::finished(const QDateTime &day)
{
    return {Case::finished, QString(), day};
}

EmptyAgendaKind EmptyAgendaKind::loading()
{
    return {Case::loading, QString(), QDateTime()};
}

EmptyAgendaKind EmptyAgendaKind::failed()
{
    return {Case::failed, QString(), QDateTime()};
}

bool EmptyAgendaKind::operator==(const EmptyAgendaKind &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Case::free:
        // Milliseconds since the epoch compare instants, not clock readings: 09:00 UTC equals
        // 18:00 at UTC+9.
        return title == other.title && day.toMSecsSinceEpoch() == other.day.toMSecsSinceEpoch();
    case Case::finished:
        return day.toMSecsSinceEpoch() == other.day.toMSecsSinceEpoch();
    case Case::loading:
    case Case::failed:
        return true;
    }
    return false;
}
