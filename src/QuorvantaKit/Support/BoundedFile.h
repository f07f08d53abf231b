#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading and writing files in folders others may plant things in (the crash
// reports folder, the report spool): only regular files of the user's are
// read, never through a link, never waiting on a pipe or a device, and never
// more than a cap.
namespace BoundedFile {

enum class Failure { missing, notAFile, notOwned, unreadable, tooLarge };
// The failure as a log value: "missing", "not_a_file", "not_owned", "unreadable", "too_large".
QString rawValue(Failure failure);

enum class Longer { refuse, cut };

// The file's content, at most maxBytes of it. A longer file is refused
// (tooLarge), or cut to its first maxBytes bytes.
std::optional<QByteArray> read(const QString &path, qint64 maxBytes, Longer longer = Longer::refuse,
                               Failure *failure = nullptr);

// Writes a new file of mode 0600 with the bytes; false when the name is taken
// (by anything, a link too) or the write fails (then nothing stays).
bool writeNew(const QString &path, const QByteArray &bytes);

} // namespace BoundedFile
