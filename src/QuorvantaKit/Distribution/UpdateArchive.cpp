/*
 * Unpacks a gzipped tar into an existing folder and refuses entries that would land outside it.
 * unpack() and unpackFile() differ only in where libarchive gets its bytes; both end in
 * unpackFrom(), which opens the destination and runs one Writer over the entries. The Writer
 * reaches each path step by step from that one descriptor and records what it made. Symbolic links
 * are checked and folder modes opened up only after the last entry, when the whole tree exists. A
 * failure on the way empties the destination before the exception goes on.
 */
#include "Distribution/UpdateArchive.h"

#include "Distribution/UpdateError.h"
#include "Support/FileError.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateArchive {

namespace {

struct ReaderDeleter {
    void operator()(struct archive *a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;

// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        // Releasing first keeps self-assignment harmless: m_fd is already -1 when reset() looks,
        // so nothing is closed and the number is put back.
        reset(other.release());
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // The result of close() is dropped here, so a caller that must know whether its data arrived
    // closes by hand, as write() does.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// For what the archive contains; failed() is for what the system could not do.
[[noreturn]] void refuse(const QString &path)
{
    throw UpdateError(UpdateError::Kind::unsafeArchive, path);
}

[[noreturn]] void failed(int code)
{
    // Some failing paths leave errno at 0; EIO keeps the thrown error from reading as success.
    throw FileError(code ? code : EIO);
}

QByteArray native(const QString &step)
{
    return QFile::encodeName(step);
}

// The steps of a relative path with "." and empty steps dropped; none when a step is "..".
std::optional<QStringList> steps(const QString &path)
{
    QStringList out;
    for (const QString &step : path.split(QLatin1Char('/'))) {
        if (step.isEmpty() || step == QLatin1String("."))
            continue;
        // Not folded away: "a/../b" is "b" only while "a" is a real folder, and through a link it
        // would name something else.
        if (step == QLatin1String(".."))
            return std::nullopt;
        out.append(step);
    }
    return out;
}

// Gives an empty string when the entry has no readable name, which write() then refuses.
QString entryPath(struct archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return QFile::decodeName(raw);
    return {};
}

QString linkTarget(const char *utf8, const char *raw)
{
    if (utf8)
        return QString::fromUtf8(utf8);
    if (raw)
        return QFile::decodeName(raw);
    return {};
}

// write() may take less than asked: of 65536 bytes it may accept 40000, and the next round offers
// the other 25536. A result of 0 counts as failure, since retrying it could loop forever.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens the folder at `path` (steps below `rootFd`) without following a link
// at any step, and creates missing steps when `create` is set (noting each
// one it makes). A step that is not a folder refuses the archive.
Fd openFolder(int rootFd, const QStringList &path, bool create, const QString &entry, QStringList *made)
{
    // A duplicate, so the caller owns the result even for an empty path and closing it leaves the
    // root open.
    Fd current(::dup(rootFd));
    if (current.get() < 0)
        failed(errno);
    QString walked;
    for (const QString &step : path) {
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + step;
        const QByteArray name = native(step);
        // O_NOFOLLOW guards only the last step of a path, so each step is opened by itself,
        // relative to the folder before it.
        int next = ::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // Open to the owner alone until setFolderModes() runs. A name that exists already is
            // no error yet: the second open decides whether it is a folder.
            if (::mkdirat(current.get(), name.constData(), 0700) != 0 && errno != EEXIST)
                failed(errno);
            if (made)
                made->append(walked);
            next = ::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            // A link or a file where a folder must be.
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT)
                refuse(entry);
            failed(errno);
        }
        current.reset(next);
    }
    return current;
}

// Empties a folder again after a refused or failed unpacking; links inside
// are removed, never followed.
void empty(const QString &folder)
{
    std::error_code error;
    const std::filesystem::path root(QFile::encodeName(folder).toStdString());
    for (const auto &child : std::filesystem::directory_iterator(root, error)) {
        // Removal errors are ignored, so that the failure which led here is the one reported. The
        // folder itself stays.
        std::error_code ignored;
        std::filesystem::remove_all(child.path(), ignored);
    }
}

// Handles one archive: the sets and the byte total grow over its entries, and later entries are
// judged by them.
class Writer {
public:
    Writer(int rootFd, Progress progress) : m_root(rootFd), m_progress(std::move(progress)) {}

    void run(struct archive *reader)
    {
        int count = 0;
        for (;;) {
            struct archive_entry *entry = nullptr;
            const int status = archive_read_next_header(reader, &entry);
            if (status == ARCHIVE_EOF)
                break;
            // A warning still leaves a usable header; anything worse means the stream cannot be
            // read on.
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
                throw UpdateError(UpdateError::Kind::truncated, QString::fromUtf8(archive_error_string(reader)));
            // Counted before writing: exactly maxEntries entries pass, and the next one is refused
            // with nothing of it on disk.
            if (++count > maxEntries)
                throw UpdateError(UpdateError::Kind::unsafeArchive, QStringLiteral("too many entries"));
            write(reader, entry);
            // An exception from the callback ends the unpacking like any other failure, and
            // unpackFrom() empties the destination.
            if (m_progress)
                m_progress();
        }
        // A link may point to an entry that comes later in the archive, so its target can be
        // judged only now.
        checkLinks();
        setFolderModes();
    }

private:
    void write(struct archive *reader, struct archive_entry *entry)
    {
        const QString raw = entryPath(entry);
        const QString path = safeRelativePath(raw);
        if (path.isEmpty())
            refuse(raw);
        // One entry per path: a second one would overwrite, or mix the modes of two entries.
        if (m_written.contains(path))
            refuse(raw);
        // Holds the normalised path, so "a/./b" after "a/b" is caught as a second entry.
        m_written.insert(path);

        QStringList where = path.split(QLatin1Char('/'));
        const QString name = where.takeLast();
        const QByteArray nativeName = native(name);

        // Tested before the type, because a hard link entry can carry the type of a regular file.
        if (const char *hardlink = archive_entry_hardlink(entry)) {
            // Only to a file this archive wrote: never to a link (it would be
            // a second link that resolves from another folder) or a folder.
            const QString target = safeRelativePath(QFile::decodeName(hardlink));
            if (target.isEmpty() || !m_files.contains(target))
                refuse(raw);
            QStringList targetWhere = target.split(QLatin1Char('/'));
            const QByteArray targetName = native(targetWhere.takeLast());
            const Fd from = openFolder(m_root, targetWhere, false, raw, nullptr);
            const Fd to = openFolder(m_root, where, true, raw, &m_folders);
            if (::linkat(from.get(), targetName.constData(), to.get(), nativeName.constData(), 0) != 0) {
                if (errno == EEXIST)
                    refuse(raw);
                failed(errno);
            }
            // The new name is a regular file as well, so a later hard link may name it as its
            // target.
            m_files.insert(path);
            return;
        }

        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            const Fd parent = openFolder(m_root, where, true, raw, &m_folders);
            if (::mkdirat(parent.get(), nativeName.constData(), 0700) == 0) {
                // Noted only when made here; a folder made earlier for an entry inside it was
                // noted by openFolder().
                m_folders.append(path);
                return;
            }
            if (errno != EEXIST)
                failed(errno);
            // Made earlier as the folder of an entry inside it: that is this folder.
            struct stat info {};
            if (::fstatat(parent.get(), nativeName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
                refuse(raw);
            return;
        }
        if (type == AE_IFLNK) {
            // Only absolute and empty targets are refused at this point; where a relative one
            // leads is left to checkLinks().
            const QString target = linkTarget(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
            if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
                refuse(raw);
            const Fd parent = openFolder(m_root, where, true, raw, &m_folders);
            if (::symlinkat(native(target).constData(), parent.get(), nativeName.constData()) != 0) {
                if (errno == EEXIST)
                    refuse(raw);
                failed(errno);
            }
            m_links.append(path);
            return;
        }
        if (type != AE_IFREG)
            refuse(raw); // devices, pipes, sockets

        const qint64 size = archive_entry_size(entry);
        // The declared size counts before the file is created, and the loop below stops at data
        // beyond it, so an entry cannot declare little and write much.
        m_total += size > 0 ? size : 0;
        if (m_total > maxUnpackedBytes)
            throw UpdateError(UpdateError::Kind::unsafeArchive, QStringLiteral("unpacked size"));

        const Fd parent = openFolder(m_root, where, true, raw, &m_folders);
        // O_EXCL also catches names that differ in m_written but are one to the file system, such
        // as "A" and "a" where case is ignored.
        Fd file(::openat(parent.get(), nativeName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) {
            if (errno == EEXIST)
                refuse(raw);
            failed(errno);
        }
        m_files.insert(path);
        char buffer[64 * 1024];
        qint64 written = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0)
                throw UpdateError(UpdateError::Kind::truncated, QString::fromUtf8(archive_error_string(reader)));
            written += n;
            if (written > size)
                throw UpdateError(UpdateError::Kind::unsafeArchive, QStringLiteral("unpacked size"));
            if (!writeAll(file.get(), buffer, static_cast<size_t>(n)))
                failed(errno);
        }
        // The mode is ours: executable or not, never set-id, never writable by others.
        const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
        // fchmod() is not subject to the umask, so the mode comes out exact: a stored 0640 becomes
        // 0644, and 04711 becomes 0755.
        if (::fchmod(file.get(), mode) != 0)
            failed(errno);
        // Some file systems report a failed write only on closing. Releasing first keeps the
        // destructor from closing the same number twice.
        if (::close(file.release()) != 0)
            failed(errno);
    }

    // The folder every entry lies in, when there is exactly one; else the destination.
    QStringList topFolder() const
    {
        QString top;
        // "app/bin/x" and "app/lib/y" give "app"; with a "README" beside them the result is empty.
        for (const QString &path : m_written) {
            const QString first = path.section(QLatin1Char('/'), 0, 0);
            if (top.isEmpty())
                top = first;
            else if (first != top)
                return {};
        }
        // A single top entry that is a file or a link cannot serve as the root for the link check.
        if (top.isEmpty() || !m_folders.contains(top))
            return {};
        return {top};
    }

    // Links are held to the top folder when there is one: "app/l" pointing to "../x" is refused
    // although "x" would still lie in the destination.
    void checkLinks() const
    {
        if (m_links.isEmpty())
            return;
        const QStringList top = topFolder();
        const Fd topFd = openFolder(m_root, top, false, top.join(QLatin1Char('/')), nullptr);
        for (const QString &link : m_links) {
            // Made relative to topFd: with the top "app", "app/lib/l" becomes "lib/l".
            const QString inside = top.isEmpty() ? link : link.section(QLatin1Char('/'), 1);
            if (!resolvesInside(topFd.get(), inside))
                refuse(link);
        }
    }

    // The order of the folders does not matter, as the owner can enter them under both 0700 and
    // 0755.
    void setFolderModes() const
    {
        for (const QString &folder : m_folders) {
            const Fd fd = openFolder(m_root, folder.split(QLatin1Char('/')), false, folder, nullptr);
            if (::fchmod(fd.get(), 0755) != 0)
                failed(errno);
        }
    }

    // Borrowed from unpackFrom(), which keeps it open for the Writer's whole life and closes it.
    int m_root;
    Progress m_progress;
    QSet<QString> m_written; // every entry's path
    QSet<QString> m_files; // regular files written (hard link targets)
    QStringList m_folders; // folders made, explicit or not
    QStringList m_links; // symbolic links made
    qint64 m_total = 0;
};

// The destination must exist and be given over to this archive: on failure everything in it is
// removed, including what was there before. If it cannot be opened, nothing is touched.
void unpackFrom(Reader reader, const QString &destination, const Progress &progress)
{
    const Fd root(::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        failed(errno);
    try {
        Writer(root.get(), progress).run(reader.get());
    } catch (...) {
        empty(destination);
        throw;
    }
}

Reader newReader()
{
    Reader reader(archive_read_new());
    // Only gzip and tar are registered, so libarchive's other decoders never get to read the
    // input.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    return reader;
}

} // namespace

// An empty result means refused. "./app//bin/" gives "app/bin"; "/app", "a/../b" and "." give
// nothing. A null character is refused because system calls would end the path there.
QString safeRelativePath(const QString &entryPath)
{
    if (entryPath.isEmpty() || entryPath.startsWith(QLatin1Char('/')) || entryPath.contains(QChar(0)))
        return {};
    const auto parts = steps(entryPath);
    if (!parts || parts->isEmpty())
        return {};
    return parts->join(QLatin1Char('/'));
}

// Follows the link as the kernel would, one step at a time. For "lib/cur" pointing to "../bin/x",
// the walk starts in "lib", reads the link, goes up to the root, enters "bin" and ends at the file
// "x": true. The folders in the link's own path must be real ones, as openFolder() ensures.
bool resolvesInside(int rootFd, const QString &link)
{
    const auto linkSteps = steps(link);
    if (!linkSteps || linkSteps->isEmpty())
        return false;
    // The folders walked so far below the root, each a real folder (never a link).
    QStringList at = *linkSteps;
    // The link itself is the first step still to resolve.
    std::deque<QString> pending{at.takeLast()};
    int hops = 0;
    while (!pending.empty()) {
        const QString step = pending.front();
        pending.pop_front();
        if (step.isEmpty() || step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            // Checked at each "..", so a target that leaves the root and comes back in is refused
            // as well.
            if (at.isEmpty())
                return false; // above the root
            at.removeLast();
            continue;
        }
        const QByteArray path = native((at + QStringList{step}).join(QLatin1Char('/')));
        struct stat info {};
        if (::fstatat(rootFd, path.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false; // dangles
        if (S_ISLNK(info.st_mode)) {
            // Ends cycles, such as two links pointing to each other.
            if (++hops > maxLinkHops)
                return false;
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(rootFd, path.constData(), target.data(), static_cast<size_t>(target.size()));
            // A completely filled buffer may hold a cut-off target, so it is refused rather than
            // followed.
            if (n <= 0 || n >= target.size())
                return false;
            target.truncate(n);
            if (target.startsWith('/'))
                return false;
            // The target's steps come first, resolved from the link's folder.
            const QStringList targetSteps = QFile::decodeName(target).split(QLatin1Char('/'));
            // Pushed from last to first, so the target's first step ends up in front, ahead of the
            // steps still waiting.
            for (auto it = targetSteps.crbegin(); it != targetSteps.crend(); ++it)
                pending.push_front(*it);
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            // A file ends the walk; any step after it (even "." or a closing
            // slash) is no path, as the kernel answers ENOTDIR.
            return pending.empty();
        at.append(step);
    }
    // The walk ended at a folder, possibly the root itself, as for "a/l" pointing to "..".
    return true;
}

void unpack(const QByteArray &archive, const QString &destination, const Progress &progress)
{
    Reader reader = newReader();
    // libarchive reads the caller's bytes in place, so they must stay unchanged until unpackFrom()
    // returns.
    if (archive_read_open_memory(reader.get(), archive.constData(), static_cast<size_t>(archive.size())) != ARCHIVE_OK)
        throw UpdateError(UpdateError::Kind::truncated, QString::fromUtf8(archive_error_string(reader.get())));
    unpackFrom(std::move(reader), destination, progress);
}

void unpackFile(const QString &archivePath, const QString &destination, const Progress &progress)
{
    // A link at the archive's path fails to open instead of being followed.
    const Fd file(::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        failed(errno);
    Reader reader = newReader();
    // The reader only borrows the descriptor; `file` outlives it and does the closing.
    if (archive_read_open_fd(reader.get(), file.get(), 64 * 1024) != ARCHIVE_OK)
        throw UpdateError(UpdateError::Kind::truncated, QString::fromUtf8(archive_error_string(reader.get())));
    unpackFrom(std::move(reader), destination, progress);
}

} // namespace UpdateArchive
