#pragma once

#include <QString>

// Why alerts are held back now.
enum class QuietReason {
    focus, // do-not-disturb is on, the user asked for silence during it, and it can be read
    screenLocked, // the login session's screen is locked
    displayAsleep, // the main display is asleep
};

// The reason's case name ("focus", "screenLocked", "displayAsleep"), as logged.
QString rawValue(QuietReason reason);
