#pragma once

#include <QString>

#include <optional>

// When a downloaded update may restart the app.
namespace UpdateTiming {

// Why a restart must wait.
enum class Blocker {
    meeting,     // a meeting is about to start or under way
    notIdle,     // the user touched keyboard or pointer recently
    popoverOpen, // the popup is open
    busy,        // a prep note, today's daily brief or a search answer is being made
};

// The value the updater logs: "meeting", "not_idle", "popover_open", "busy".
QString rawValue(Blocker blocker);
// The blocker of a raw value; none for any other text.
std::optional<Blocker> fromRawValue(const QString &raw);

} // namespace UpdateTiming
