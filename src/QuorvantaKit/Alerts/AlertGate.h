#pragma once

#include "Alerts/QuietReason.h"
#include "Models/Meeting.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// Splits the meetings that are due into those that ring and those that only
// get a passive notification, for the quiet reason of the moment.
namespace AlertGate {

struct Split {
    std::vector<Meeting> ring;
    std::vector<Meeting> silentNotify;
};

// No reason: all ring. Screen locked or display asleep: nothing either way.
// Focus: the meetings whose alert key is not in `alreadyNotified` are
// notified passively. Order is kept.
Split split(const std::vector<Meeting> &due, std::optional<QuietReason> quiet, const QSet<QString> &alreadyNotified);

} // namespace AlertGate
