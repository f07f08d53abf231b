/*
 * Copies both texts as sent, without parsing them or requiring exactly one.
 */
#include "Models/GCalTime.h"

#include "Support/JSONReader.h"

GCalTime GCalTime::fromJSON(const JSONReader &reader)
{
    GCalTime time;
    time.dateTime = reader.optionalString(QStringLiteral("dateTime"));
    time.date = reader.optionalString(QStringLiteral("date"));
    return time;
}
