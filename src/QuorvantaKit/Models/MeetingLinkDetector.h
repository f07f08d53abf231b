#pragma once

#include "Models/GCalConferenceData.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// Finds the link that joins a video call in free text, by the join-link
// patterns of known video-meeting services, and chooses a calendar event's
// join link from its texts, conference data and hangout link.
namespace MeetingLinkDetector {

using Predicate = std::function<bool(const QUrl &)>;

// The join-link patterns, compiled once, case-insensitive, in a fixed order
// that only breaks ties between links starting at the same place. Each is an
// https link of one service's meeting host and path, ending before white
// space, "<", ">", quotes, ")" and "]".
const std::vector<QRegularExpression> &patterns();

// The earliest join link in the text that the predicate accepts (every link
// when no predicate is given). "&amp;" is read as "&" (links copied out of
// HTML), and ".,;:!?" around a link are not part of it.
std::optional<QUrl> detect(const std::optional<QString> &text, const Predicate &accept = {});

// The event's join link, first hit wins: a non-Google-Meet join link in the
// location, then in the description; the conference's first "video" entry
// point; the hangout link; any join link in the location, then in the description.
std::optional<QUrl> joinURL(const std::optional<GCalConferenceData> &conference, const std::optional<QString> &hangoutLink,
                            const std::optional<QString> &location, const std::optional<QString> &description);

} // namespace MeetingLinkDetector
