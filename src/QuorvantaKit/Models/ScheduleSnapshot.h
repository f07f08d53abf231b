#pragma once

#include "Models/Meeting.h"

#include <QJsonObject>
#include <QString>

#include <vector>

class JSONReader;

// The last fetched day's meetings, kept on disk so a start without network
// can show today at once. It stands for one account and one day only.
struct ScheduleSnapshot {
    // Log::ref of the account's address in lower case; never the address itself.
    QString account;
    // The day key the meetings belong to.
    QString day;
    std::vector<Meeting> meetings;

    bool operator==(const ScheduleSnapshot &) const = default;

    // The reference stored in `account` for an address.
    static QString accountReference(const QString &email);
    // Whether the snapshot may be shown for this account on this day.
    bool appliesTo(const QString &email, const QString &dayKey) const;

    QJsonObject toJSON() const;
    // All three members are required; one meeting that fails fails the whole record.
    static ScheduleSnapshot fromJSON(const JSONReader &reader);
};
