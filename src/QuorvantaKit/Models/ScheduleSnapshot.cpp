/*
 * Ties a list of meetings to an account reference and a day key, and converts the whole to and
 * from JSON with the meetings in their order.
 */
#include "Models/ScheduleSnapshot.h"

#include "Support/JSONReader.h"
#include "Support/Log.h"

#include <QJsonArray>

// Lowering the case first lets spellings that differ only in case share one reference.
QString ScheduleSnapshot::accountReference(const QString &email) { return Log::ref(email.toLower()); }

// Day keys are compared as exact text, so both must be written in the same format.
bool ScheduleSnapshot::appliesTo(const QString &email, const QString &dayKey) const
{
    return account == accountReference(email) && day == dayKey;
}

QJsonObject ScheduleSnapshot::toJSON() const
{
    QJsonArray list;
    for (const Meeting &meeting : meetings)
        list.append(meeting.toJSON());
    return {{QStringLiteral("account"), account}, {QStringLiteral("day"), day}, {QStringLiteral("meetings"), list}};
}

ScheduleSnapshot ScheduleSnapshot::fromJSON(const JSONReader &reader)
{
    ScheduleSnapshot snapshot;
    snapshot.account = reader.string(QStringLiteral("account"));
    snapshot.day = reader.string(QStringLiteral("day"));
    for (const JSONReader &item : reader.array(QStringLiteral("meetings")))
        snapshot.meetings.push_back(Meeting::fromJSON(item));
    return snapshot;
}
