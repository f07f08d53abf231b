/*
 * Turns one crash into a line of text: 6 and 11 without a reason give "6/11 ", trailing space
 * kept.
 */
#include "Platform/DiagnosticPayload.h"

QString DiagnosticPayload::describe(const Crash &crash)
{
    return QString::number(crash.exceptionType.value_or(0)) + QLatin1Char('/') + QString::number(crash.signal.value_or(0)) +
           QLatin1Char(' ') + crash.terminationReason.value_or(QString());
}
