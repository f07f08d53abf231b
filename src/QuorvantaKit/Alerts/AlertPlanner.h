#pragma once

#include "Models/Meeting.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <vector>

namespace AlertPlanner {

// The open panels that get their one nudge as their meeting begins: in the
// order of `open`, each meeting whose alert key is not in `nudged` and for
// which start <= now < start + window.
std::vector<Meeting> startNudges(const std::vector<Meeting> &open, const QDateTime &now, const QSet<QString> &nudged,
                                 double windowSeconds);

} // namespace AlertPlanner
