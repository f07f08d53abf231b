/*
 * Reads a file up to a cap and creates new ones, judging what was opened and not only its name.
 * read() checks the path with lstat, then the descriptor with fstat, and takes the bytes from that
 * same descriptor. Its failures leave through fail(), which fills the caller's Failure if there is
 * one. writeNew() keeps a file only when every byte was written and the close succeeded.
 */
#include "Support/BoundedFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFile {

namespace {

std::optional<QByteArray> fail(Failure why, Failure *failure)
{
    if (failure)
        *failure = why;
    return std::nullopt;
}

std::optional<Failure> check(const struct stat &info)
{
    if (!S_ISREG(info.st_mode))
        return Failure::notAFile;
    if (info.st_uid != ::getuid())
        return Failure::notOwned;
    return std::nullopt;
}

} // namespace

QString rawValue(Failure failure)
{
    switch (failure) {
    case Failure::missing:
        return QStringLiteral("missing");
    case Failure::notAFile:
        return QStringLiteral("not_a_file");
    case Failure::notOwned:
        return QStringLiteral("not_owned");
    case Failure::unreadable:
        return QStringLiteral("unreadable");
    case Failure::tooLarge:
        return QStringLiteral("too_large");
    }
    return QStringLiteral("unreadable");
}

std::optional<QByteArray> read(const QString &path, qint64 maxBytes, Longer longer, Failure *failure)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // lstat sees a link as itself, so check() gives notAFile even when the target is a regular
    // file.
    if (::lstat(name.constData(), &info) != 0)
        return fail(errno == ENOENT ? Failure::missing : Failure::unreadable, failure);
    if (const auto why = check(info))
        return fail(*why, failure);
    // The name may have been replaced since: the checks are made again on what was opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // ELOOP is what O_NOFOLLOW gives when a link took the name after lstat; O_NONBLOCK keeps the
    // open from waiting on a pipe put there.
    if (fd < 0)
        return fail(errno == ELOOP ? Failure::notAFile : Failure::unreadable, failure);
    std::optional<Failure> why;
    if (::fstat(fd, &info) != 0)
        why = Failure::unreadable;
    else
        why = check(info);
    if (!why && info.st_size > maxBytes && longer == Longer::refuse)
        why = Failure::tooLarge;
    QByteArray bytes;
    if (!why) {
        // One byte past the cap tells a file that grew meanwhile.
        bytes.resize(static_cast<qsizetype>(std::max<qint64>(maxBytes, 0)) + 1);
        qsizetype total = 0;
        // One read may give fewer bytes than asked, so this goes on until the end of the file or a
        // full buffer. With maxBytes 10 the buffer holds 11: an 11th byte means refusal, or a cut
        // back to 10.
        while (total < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                why = Failure::unreadable;
            if (n <= 0)
                break;
            total += n;
        }
        bytes.truncate(total);
        if (!why && total > maxBytes) {
            if (longer == Longer::refuse)
                why = Failure::tooLarge;
            else
                bytes.truncate(static_cast<qsizetype>(maxBytes));
        }
    }
    ::close(fd);
    if (why)
        return fail(*why, failure);
    return bytes;
}

bool writeNew(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    // close() stands first so that it runs even after a failed write; it can also report a write
    // error that came late.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

} // namespace BoundedFile
