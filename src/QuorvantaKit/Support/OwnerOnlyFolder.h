#pragma once

#include <QString>

// Folders only the user may enter (the log and support folders).
namespace OwnerOnlyFolder {

// Creates the folder and every missing parent with mode 0700; folders that
// already exist keep their mode. Failures are left to the caller to notice.
void make(const QString &path);

} // namespace OwnerOnlyFolder
