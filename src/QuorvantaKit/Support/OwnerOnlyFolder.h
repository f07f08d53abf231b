#pragma once

#include <QByteArray>
#include <QString>

// Folders only the user may enter (the log and support folders).
namespace OwnerOnlyFolder {

// Creates the folder and every missing parent with mode 0700; folders that
// already exist keep their mode. Failures are left to the caller to notice.
void make(const QString &path);

// Whether the folder is the user's alone: a real folder (not a link) owned by
// the user. One of the user's own that others may enter is narrowed to 0700
// first; one owned by anybody else is refused.
bool isOwnerOnly(const QString &path);

// Narrows a regular file to mode 0600 (a copy of a file that held the user's
// data, whatever mode the original had); a link or a folder is left alone.
void makeFileOwnerOnly(const QByteArray &path);

} // namespace OwnerOnlyFolder
