#include "App/AppModel.h"

#include "Support/Log.h"

// Search orchestration and the documents the model writes to the index.

void AppModel::indexNotes(const QStringList &) {}

void AppModel::index(const std::vector<Meeting> &, const std::optional<std::pair<QDateTime, QDateTime>> &) {}

void AppModel::clearSearch() {}
