#pragma once

// Fixture meetings for the meeting views, shared by the screenshot catalogue
// and the widget tests.

#include "Models/Meeting.h"
#include "Views/Meeting/MeetingServices.h"
#include "Views/Meeting/MeetingViewState.h"

#include <QDateTime>

namespace MeetingFixtures {

// The fixed "now" of every fixture: Monday 2 March 2026, 10:00 UTC.
QDateTime now();
// A meeting starting `minutesFromNow` after now() and lasting `minutes`,
// with a Google Meet link, a calendar link and three other attendees.
Meeting meeting(const QString &id, const QString &title, int minutesFromNow, int minutes = 30);
// The state of a meeting at now().
MeetingViewState state(Meeting meeting);
// Services that open nothing: a browser that refuses quietly, no map, no
// prefetch (fixtures never reach the network).
MeetingServices inertServices();

} // namespace MeetingFixtures
