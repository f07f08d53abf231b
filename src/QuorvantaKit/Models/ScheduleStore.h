#pragma once

#include "Models/ScheduleSnapshot.h"

#include <QString>

#include <optional>

// The file of the day snapshot, "schedule.json" in the support folder, read
// and written as a record file in the calendar log category.
namespace ScheduleStore {

inline const QString fileName = QStringLiteral("schedule.json");

QString defaultPath();

void save(const ScheduleSnapshot &snapshot, const QString &path = defaultPath());
std::optional<ScheduleSnapshot> load(const QString &path = defaultPath());

// Removes the file. A missing file is success; any other failure is logged
// and otherwise ignored. Callable from any thread.
void remove(const QString &path);

} // namespace ScheduleStore
