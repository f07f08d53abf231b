#pragma once

#include "Models/Meeting.h"

#include <QString>

#include <optional>

class QClipboard;

// What a meeting puts on the clipboard: its join link or its location, as
// plain text, replacing whatever the clipboard held. Each copy is logged with
// the meeting's reference only; neither the text nor the link reaches the log.
namespace MeetingClipboard {

// The location worth copying: trimmed, none when empty or when it is exactly
// the join link's text.
std::optional<QString> locationText(const Meeting &meeting);
// Copies locationText(); false (clipboard untouched) when there is none.
bool copyLocation(const Meeting &meeting, QClipboard *clipboard);
// Copies the join link's full text; false (clipboard untouched) without one.
bool copyJoinLink(const Meeting &meeting, QClipboard *clipboard);

} // namespace MeetingClipboard
