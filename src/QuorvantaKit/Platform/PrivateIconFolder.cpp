#include "Platform/PrivateIconFolder.h"

#include "Support/Log.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ownedByUser(const struct stat &info)
{
    return info.st_uid == ::geteuid();
}

// A folder of the user's that nobody else can write into.
bool isPrivateBase(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && ownedByUser(info) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens an existing folder inside dir without following a link at its name,
// and only when the user owns it.
int openOwnedFolder(int dir, const char *name)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || !ownedByUser(info)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

QStringList PrivateIconFolder::standardBases()
{
    QStringList bases;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        bases.append(runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (QDir::isAbsolutePath(cache))
        bases.append(cache);
    return bases;
}

PrivateIconFolder::PrivateIconFolder(const QStringList &bases)
{
    m_runToken = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    const QByteArray name = QFile::encodeName(folderName);
    for (const QString &base : bases) {
        if (!QDir::isAbsolutePath(base))
            continue;
        const int baseFd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (baseFd < 0)
            continue;
        int fd = -1;
        if (isPrivateBase(baseFd)) {
            // mkdirat never follows a link at the name: an existing name of any kind stays as it is.
            if (::mkdirat(baseFd, name.constData(), 0700) == 0 || errno == EEXIST)
                fd = openOwnedFolder(baseFd, name.constData());
        }
        ::close(baseFd);
        if (fd < 0) {
            Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("tray.icon_folder_refused"),
                                std::nullopt, {{QStringLiteral("base"), QDir(base).dirName()}});
            continue;
        }
        // A folder of ours that others could enter is closed to them first.
        struct stat info {};
        if (::fstat(fd, &info) != 0 || ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_path = QDir(base).filePath(folderName);
        removeOldImages();
        return;
    }
}

PrivateIconFolder::~PrivateIconFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PrivateIconFolder::removeOldImages()
{
    // Each run writes new folders; those of earlier runs go, link or not
    // (unlinkat removes a link itself, never its target).
    const int scan = ::dup(m_fd);
    if (scan < 0)
        return;
    DIR *dir = ::fdopendir(scan);
    if (!dir) {
        ::close(scan);
        return;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const int sub = openOwnedFolder(m_fd, name.constData());
        if (sub >= 0) {
            if (DIR *inner = ::fdopendir(sub)) {
                while (const dirent *file = ::readdir(inner)) {
                    const QByteArray fileName(file->d_name);
                    if (fileName != "." && fileName != "..")
                        ::unlinkat(::dirfd(inner), fileName.constData(), 0);
                }
                ::closedir(inner);
            } else {
                ::close(sub);
            }
            ::unlinkat(m_fd, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(m_fd, name.constData(), 0);
        }
    }
    ::closedir(dir);
}

QString PrivateIconFolder::write(const QString &name, const QByteArray &png)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]{0,127}")));
    if (m_fd < 0 || !plain.match(name).hasMatch())
        return {};
    // A new folder per image: a host that listed a folder before would not
    // see a file added to it later, and nothing can be waiting at a new name.
    QByteArray folder;
    int folderFd = -1;
    for (int attempt = 0; attempt < 8 && folderFd < 0; ++attempt) {
        folder = QFile::encodeName(name) + '-' + m_runToken + '-' + QByteArray::number(++m_serial);
        if (::mkdirat(m_fd, folder.constData(), 0700) != 0)
            continue;
        folderFd = openOwnedFolder(m_fd, folder.constData());
    }
    if (folderFd < 0)
        return {};
    const QByteArray file = QFile::encodeName(name) + ".png";
    const QByteArray partial = file + ".part";
    const int fd = ::openat(folderFd, partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && writeAll(fd, png);
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(folderFd, partial.constData(), folderFd, file.constData()) == 0;
    if (!ok)
        ::unlinkat(folderFd, partial.constData(), 0);
    ::close(folderFd);
    if (!ok)
        return {};
    return m_path + u'/' + QFile::decodeName(folder);
}
