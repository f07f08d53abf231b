#include "App/AppModel.h"

#include "Support/Log.h"

// Automatic prep notes for meetings that start soon, and their retries.

void AppModel::resetPrepRetries(const std::optional<QDateTime> &) {}

void AppModel::autoPrepIfNeeded(const QDateTime &) {}

void AppModel::bringPrepRetriesForward(const QDateTime &) {}
