#include "Distribution/UpdateInstaller.h"

#include "Distribution/UpdateArchive.h"
#include "Distribution/UpdateError.h"
#include "Support/FileError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool present(const QString &path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

void removeTree(const QString &path)
{
    std::error_code error;
    // Links inside are removed, never followed.
    std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), error);
    if (error)
        throw FileError(error.value());
}

// fsync of every file and folder of a tree, links not followed.
void syncTree(const QString &root)
{
    QStringList paths{root};
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths.append(entries.next());
    for (const QString &path : paths) {
        const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

UpdateInstaller::UpdateInstaller(QString bundlePath, Step step)
    : m_bundle(QDir::cleanPath(QDir(bundlePath).absolutePath())), m_step(std::move(step))
{
}

QString UpdateInstaller::beside(const QString &suffix) const
{
    const QFileInfo info(m_bundle);
    return QDir(info.path()).filePath(QLatin1Char('.') + info.fileName() + suffix);
}

QString UpdateInstaller::unpackPath() const
{
    return beside(QStringLiteral(".unpack"));
}

QString UpdateInstaller::stagedPath() const
{
    return beside(QStringLiteral(".staged"));
}

void UpdateInstaller::step(const char *name) const
{
    if (m_step)
        m_step(name);
}

bool UpdateInstaller::isBundle(const QString &path)
{
    const QFileInfo folder(path);
    if (!folder.isDir() || folder.isSymLink())
        return false;
    const QFileInfo marker(QDir(path).filePath(AppMover::markerName()));
    const QFileInfo program(AppMover::executablePath(path));
    return marker.isFile() && program.isFile() && program.isExecutable();
}

void UpdateInstaller::cleanLeftovers() const
{
    for (const QString &path : {unpackPath(), stagedPath()})
        if (present(path))
            removeTree(path);
}

void UpdateInstaller::stage(const QByteArray &archive) const
{
    const QString folder = QFileInfo(m_bundle).path();
    if (::access(native(folder).constData(), W_OK) != 0 || ::access(native(m_bundle).constData(), W_OK) != 0)
        throw UpdateError(UpdateError::Kind::notWritable, folder);

    cleanLeftovers();
    const QString unpacked = unpackPath();
    if (::mkdir(native(unpacked).constData(), 0755) != 0)
        throw FileError(errno);

    try {
        UpdateArchive::unpack(archive, unpacked, [this] { step("unpack"); });

        // The bundle is the unpacked folder itself or its one top folder.
        QString root;
        if (isBundle(unpacked)) {
            root = unpacked;
        } else {
            const QStringList top =
                QDir(unpacked).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (top.size() == 1 && isBundle(QDir(unpacked).filePath(top.first())))
                root = QDir(unpacked).filePath(top.first());
        }
        if (root.isEmpty())
            throw UpdateError(UpdateError::Kind::notABundle);

        if (::renameat2(AT_FDCWD, native(root).constData(), AT_FDCWD, native(stagedPath()).constData(),
                        RENAME_NOREPLACE)
            != 0)
            throw FileError(errno);
        step("staged");
        if (present(unpacked))
            removeTree(unpacked);
    } catch (...) {
        try {
            cleanLeftovers();
        } catch (...) {
        }
        throw;
    }
}

QString UpdateInstaller::swap(const AppMover::Discard &discard) const
{
    const QString staged = stagedPath();
    if (!isBundle(staged))
        throw UpdateError(UpdateError::Kind::notABundle);
    // The new bundle's files reach the disk before the swap names them, so a
    // power cut after it cannot leave a bundle of empty files in place.
    syncTree(staged);
    const int folder = ::open(native(QFileInfo(m_bundle).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // One step: the new bundle takes the install path, the old one the staged name.
    if (::renameat2(AT_FDCWD, native(staged).constData(), AT_FDCWD, native(m_bundle).constData(), RENAME_EXCHANGE)
        != 0)
    {
        const int code = errno;
        if (folder >= 0)
            ::close(folder);
        throw FileError(code);
    }
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    step("swapped");
    try {
        discard(staged);
    } catch (...) {
        // Left for the next start's cleanup.
    }
    step("discarded");
    return AppMover::executablePath(m_bundle);
}
