#include "App/AppModel.h"

#include "Support/Log.h"

// The daily brief: automatic once a day, on demand, stored and seen.

void AppModel::loadStoredBrief() {}

void AppModel::maybeGenerateMorningBrief(const QDateTime &) {}

void AppModel::updateBriefUnseen(const QDateTime &) {}

void AppModel::cancelDailyBriefs() {}

void AppModel::forgetBriefs() {}
