#include "App/AppModel.h"

#include "Support/Log.h"

// Travel warnings of the shown lists of meetings.

void AppModel::checkTravel(const std::vector<Meeting> &, const std::vector<Meeting> &) {}

void AppModel::cancelTravelChecks() {}

void AppModel::forgetTravelWarnings() {}
