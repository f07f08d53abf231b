#include "Distribution/UpdateArchive.h"

#include "Distribution/UpdateError.h"
#include "Support/FileError.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace UpdateArchive {

namespace {

struct ReaderDeleter {
    void operator()(struct archive *a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(struct archive *a) const { archive_write_free(a); }
};

// The steps of a relative path with "." and empty steps dropped; none when a step is "..".
std::optional<QStringList> steps(const QString &path)
{
    QStringList out;
    for (const QString &step : path.split(QLatin1Char('/'))) {
        if (step.isEmpty() || step == QLatin1String("."))
            continue;
        if (step == QLatin1String(".."))
            return std::nullopt;
        out.append(step);
    }
    return out;
}

QString entryPath(struct archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return QFile::decodeName(raw);
    return {};
}

[[noreturn]] void refuse(const QString &path)
{
    throw UpdateError(UpdateError::Kind::unsafeArchive, path);
}

} // namespace

QString safeRelativePath(const QString &entryPath)
{
    if (entryPath.isEmpty() || entryPath.startsWith(QLatin1Char('/')) || entryPath.contains(QChar(0)))
        return {};
    const auto parts = steps(entryPath);
    if (!parts || parts->isEmpty())
        return {};
    return parts->join(QLatin1Char('/'));
}

bool linkStaysInside(const QString &entryPath, const QString &target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    const QString path = safeRelativePath(entryPath);
    if (path.isEmpty())
        return false;
    // The link resolves from the folder that holds it.
    QStringList where = path.split(QLatin1Char('/'));
    where.removeLast();
    for (const QString &step : target.split(QLatin1Char('/'))) {
        if (step.isEmpty() || step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            if (where.isEmpty())
                return false;
            where.removeLast();
        } else {
            where.append(step);
        }
    }
    return true;
}

void unpack(const QByteArray &archive, const QString &destination, const Progress &progress)
{
    std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), archive.constData(), static_cast<size_t>(archive.size())) != ARCHIVE_OK)
        throw UpdateError(UpdateError::Kind::truncated, QString::fromUtf8(archive_error_string(reader.get())));

    std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_disk_new());
    // Our own checks below come first; these make libarchive refuse the same
    // (and never write through a link that an earlier entry made).
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_NO_OVERWRITE);

    const QString root = QDir::cleanPath(QDir(destination).absolutePath());
    qint64 total = 0;
    int count = 0;
    for (;;) {
        struct archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw UpdateError(UpdateError::Kind::truncated, QString::fromUtf8(archive_error_string(reader.get())));
        if (++count > maxEntries)
            throw UpdateError(UpdateError::Kind::unsafeArchive, QStringLiteral("too many entries"));

        const QString raw = entryPath(entry);
        const QString path = safeRelativePath(raw);
        if (path.isEmpty())
            refuse(raw);

        const mode_t type = archive_entry_filetype(entry);
        if (const char *hardlink = archive_entry_hardlink(entry)) {
            // A hard link names another entry of the same archive; it must stay inside too.
            const QString target = safeRelativePath(QFile::decodeName(hardlink));
            if (target.isEmpty())
                refuse(raw);
            archive_entry_set_hardlink(entry, QFile::encodeName(root + QLatin1Char('/') + target).constData());
        } else if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink(entry);
            if (!target || !linkStaysInside(path, QFile::decodeName(target)))
                refuse(raw);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            refuse(raw); // devices, pipes, sockets
        }

        const qint64 size = archive_entry_size(entry);
        total += size > 0 ? size : 0;
        if (total > maxUnpackedBytes)
            throw UpdateError(UpdateError::Kind::unsafeArchive, QStringLiteral("unpacked size"));

        archive_entry_set_pathname(entry, QFile::encodeName(root + QLatin1Char('/') + path).constData());
        if (type == AE_IFDIR)
            archive_entry_set_perm(entry, 0755);
        else if (type == AE_IFREG)
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | 0600);
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);

        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            const int code = archive_errno(writer.get());
            throw UpdateError(UpdateError::Kind::unsafeArchive,
                              raw + QStringLiteral(": ") + QString::fromUtf8(archive_error_string(writer.get()))
                                  + (code ? QStringLiteral(" (") + QString::number(code) + QLatin1Char(')') : QString()));
        }
        if (type == AE_IFREG && size > 0 && !archive_entry_hardlink(entry)) {
            const void *block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &length, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK && read != ARCHIVE_WARN)
                    throw UpdateError(UpdateError::Kind::truncated,
                                      QString::fromUtf8(archive_error_string(reader.get())));
                if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK)
                    throw FileError(archive_errno(writer.get()) ? archive_errno(writer.get()) : EIO);
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            throw FileError(archive_errno(writer.get()) ? archive_errno(writer.get()) : EIO);
        if (progress)
            progress();
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw FileError(archive_errno(writer.get()) ? archive_errno(writer.get()) : EIO);
}

} // namespace UpdateArchive
