#pragma once

#include "Models/Attendee.h"

#include <QString>

#include <optional>
#include <vector>

// The names people read for attendees.
namespace AttendeeNames {

// A readable name made from an address: the local part cut at ".", "-", "_"
// and "+", each piece capitalised ("jane.doe" gives "Jane Doe", or "Jane"
// with `firstOnly`). An address without such pieces comes back unchanged.
QString emailName(const QString &email, bool firstOnly);

// The display name, or the name made from the address.
QString fullName(const Attendee &attendee);

// The first word of the display name (names in Hangul, Han or kana stay
// whole), or the first piece of the address.
QString shortName(const Attendee &attendee);

// The people line of a meeting: one attendee's full name, or the short names
// of the first `maxNames` attendees and "+N" for the rest. Nothing for no one.
std::optional<QString> summary(const std::vector<Attendee> &attendees, int maxNames);

} // namespace AttendeeNames
