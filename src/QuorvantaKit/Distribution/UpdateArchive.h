#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Unpacking an update archive (.tar.gz) with libarchive. Only plain files,
// folders and links that stay inside the unpacked tree are written: an entry
// with an absolute path or a ".." step, a device, a pipe or a socket, a hard
// link or a symbolic link that points outside the tree stops the unpacking
// with UpdateError::unsafeArchive before anything of it is written. Set-user
// and set-group bits and write bits for others are dropped.
namespace UpdateArchive {

// Called after each entry written (tests end the process at a chosen call).
using Progress = std::function<void()>;

// The largest total unpacked size and number of entries accepted.
inline constexpr qint64 maxUnpackedBytes = 4LL * 1024 * 1024 * 1024;
inline constexpr int maxEntries = 200000;

// The entry's path inside the tree, cleaned ("./" and empty steps dropped),
// or an empty string when the path is absolute, climbs with "..", or is empty.
QString safeRelativePath(const QString &entryPath);
// Whether a symbolic link at `entryPath` with `target` stays inside the tree.
bool linkStaysInside(const QString &entryPath, const QString &target);

// Unpacks `archive` into the existing, empty folder `destination`. Throws
// UpdateError (unsafeArchive, truncated for data that ends early or is not a
// gzip-compressed tar) or FileError.
void unpack(const QByteArray &archive, const QString &destination, const Progress &progress = {});

} // namespace UpdateArchive
