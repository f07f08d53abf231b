/*
 * Hashes a history lookup key field by field, with the account's presence mixed in separately from
 * its text and the day taken as an instant in milliseconds.
 */
#include "Services/Google/CalendarHistoryKey.h"

#include <QHashFunctions>

size_t qHash(const CalendarHistoryKey &key, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.account.has_value());
    seed = combine(seed, key.account.value_or(QString()));
    seed = combine(seed, key.email);
    seed = combine(seed, key.day.toMSecsSinceEpoch());
    seed = combine(seed, key.days);
    return seed;
}
