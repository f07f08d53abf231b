#pragma once

#include "Models/Meeting.h"

#include <QString>

#include <vector>

// The day snapshot on disk names the account only by its reference. The
// account's own address also appears inside the meetings: as the user's own
// attendee entry, as the organiser of the user's meetings and as the account
// selector that the refresh adds to Google links. Before writing, these
// become a marker (links lose the selector); after a restore for the same
// account, they are put back.
namespace ScheduleRedaction {

// Stands where the account's address stood.
inline const QString selfMarker = QStringLiteral("@self");

std::vector<Meeting> redact(std::vector<Meeting> meetings, const QString &account);
std::vector<Meeting> restore(std::vector<Meeting> meetings, const QString &account);

} // namespace ScheduleRedaction
