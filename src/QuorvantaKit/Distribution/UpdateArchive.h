#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Unpacking an update archive (.tar or .tar.gz) with libarchive's reader and
// our own writer. Everything is written relative to a descriptor of the
// destination folder, one path step at a time, never through a symbolic link,
// so folders above the destination may be links and links inside the tree
// can never redirect a write.
//
// Only plain files, folders, symbolic links and hard links to files of the
// same archive are taken. An entry with an absolute path or a ".." step, a
// device, pipe or socket, a second entry for a path already written, or a
// path through something that is not a folder is refused as
// UpdateError::unsafeArchive. When every entry has been written, each
// symbolic link is resolved step by step as the kernel resolves it, within
// the top folder (the one folder everything lies in, else the destination):
// a link that leaves it, dangles or loops refuses the archive too. A refused
// or failed unpacking leaves the destination empty.
//
// Modes come from us, never from the archive: folders 0755, files 0755 when
// the archive marks them executable and 0644 otherwise, so no set-user,
// set-group or others-write bit is ever written.
namespace UpdateArchive {

// Called after each entry written (tests end the process at a chosen call).
using Progress = std::function<void()>;

// The largest total unpacked size and number of entries accepted.
inline constexpr qint64 maxUnpackedBytes = 4LL * 1024 * 1024 * 1024;
inline constexpr int maxEntries = 200000;
// The symbolic links followed in one resolution before it counts as a loop,
// as the kernel counts them.
inline constexpr int maxLinkHops = 40;

// The entry's path inside the tree, cleaned ("./" and empty steps dropped),
// or an empty string when the path is absolute, climbs with "..", or is empty.
QString safeRelativePath(const QString &entryPath);

// Unpacks the archive (its bytes, or the file at `archivePath`) into the
// existing, empty folder `destination`. Throws UpdateError (unsafeArchive,
// truncated for data that ends early or is no tar) or FileError.
void unpack(const QByteArray &archive, const QString &destination, const Progress &progress = {});
void unpackFile(const QString &archivePath, const QString &destination, const Progress &progress = {});

// Whether the symbolic link at `link` (a path relative to the folder open as
// `rootFd`) resolves, step by step as the kernel does, to something that
// exists inside that folder.
bool resolvesInside(int rootFd, const QString &link);

} // namespace UpdateArchive
