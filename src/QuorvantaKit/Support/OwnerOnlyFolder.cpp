/*
 * Creates private folders and narrows the modes of existing files and folders. The two narrowing
 * functions work through an open descriptor, so what they check is what they change.
 */
#include "Support/OwnerOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnerOnlyFolder {

void make(const QString &path)
{
    QStringList missing;
    // Climbs from the target to the nearest existing ancestor, prepending each missing folder, so
    // that parents are created before their children.
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    while (!at.isEmpty() && !QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        // The root is its own parent; without this the climb would not end.
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), 0700) == 0)
            ::chmod(name.constData(), 0700); // past the umask
    }
}

bool isOwnerOnly(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Opened without following a link, so the checks and the narrowing apply to one and the same folder.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    // Any group or other bit triggers the narrowing: 0755 & 077 is 055, while 0700 gives 0 and is
    // left as it is.
    if (ok && (info.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

void makeFileOwnerOnly(const QByteArray &path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG check then
    // skips it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        ::fchmod(fd, 0600);
    ::close(fd);
}

} // namespace OwnerOnlyFolder
