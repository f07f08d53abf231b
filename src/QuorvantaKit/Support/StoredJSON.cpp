#include "Support/StoredJSON.h"

#include "Support/DecodingError.h"
#include "Support/FileError.h"
#include "Support/OwnerOnlyFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex stateLock;
StoredJSON::FileReader readerOverride;
// Paths whose file exists but could not be read or set aside, with the error number.
QHash<QString, int> held;

QString key(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

void hold(const QString &path, int code)
{
    std::lock_guard guard(stateLock);
    held.insert(key(path), code);
}

void release(const QString &path)
{
    std::lock_guard guard(stateLock);
    held.remove(key(path));
}

std::optional<int> heldCode(const QString &path)
{
    std::lock_guard guard(stateLock);
    const auto it = held.constFind(key(path));
    if (it == held.constEnd())
        return std::nullopt;
    return *it;
}

StoredJSON::ReadOutcome readFile(const QString &path)
{
    using Status = StoredJSON::ReadOutcome::Status;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? Status::missing : Status::failed, {}, errno};
    StoredJSON::ReadOutcome outcome;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        outcome = {Status::failed, {}, errno};
    } else if (S_ISDIR(info.st_mode)) {
        outcome = {Status::failed, {}, EISDIR};
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                outcome = {Status::failed, {}, errno};
                break;
            }
            if (n == 0)
                break;
            outcome.bytes.append(buffer, n);
        }
    }
    ::close(fd);
    return outcome;
}

// One entry in the caller's category, with the error's fields under the step's own,
// under the id of the operation that asked (or the one bound on this thread).
void logFailure(const Async::Context &context, Log::Category category, const QString &event, const Error &error,
                Log::Fields fields)
{
    const Log::OpBinding binding(context.op ? context.op : Log::op());
    const QVariantMap described = Log::describe(error);
    for (auto it = described.cbegin(); it != described.cend(); ++it)
        if (!fields.contains(it.key()))
            fields.insert(it.key(), it.value());
    Log::Level level = Log::Level::error;
    if (Log::isNoNetwork(error)) {
        fields.insert(QStringLiteral("offline"), true);
        level = Log::Level::warning;
    }
    Log::shared().write(level, category, event, error.description(), fields);
}

bool writeWhole(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

// Writes the bytes to a new owner-only file beside the target and moves it
// over the target in one step. Returns 0 or the error number.
int replaceAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    QByteArray temp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                        QStringLiteral(".tmp-XXXXXX"));
    // mkostemp creates the file with mode 0600; fchmod makes it exactly that
    // whatever the umask, before a single byte is written.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = 0;
    if (::fchmod(fd, 0600) != 0 || !writeWhole(fd, bytes) || ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temp.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temp.constData());
        return code;
    }
    const int dir = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

// Removes what interrupted saves of the file left beside it. Nothing else
// writes these names, and each owner serialises its own saves.
void removeStaleTemporaries(const QString &path)
{
    const QFileInfo target(path);
    const QDir folder(target.absolutePath());
    const QString prefix = QStringLiteral(".") + target.fileName() + QStringLiteral(".tmp-");
    const QStringList names = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (StoredJSON::isTemporaryOf(target.fileName(), name))
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
}

// Moves a file to a name that must not exist yet. Returns 0, or -1 with errno set.
int moveWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the flag: a new link fails when the name exists.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

} // namespace

namespace StoredJSON {

QString corruptName(const QString &fileName, qint64 epochSeconds)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    return stem + QStringLiteral(".corrupt-") + QString::number(epochSeconds) + QStringLiteral(".json");
}

bool isTemporaryOf(const QString &fileName, const QString &candidate)
{
    const QString prefix = QStringLiteral(".") + fileName + QStringLiteral(".tmp-");
    if (candidate.size() != prefix.size() + 6 || !candidate.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < candidate.size(); ++i) {
        const char16_t c = candidate.at(i).unicode();
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool saveDocument(const QJsonDocument &document, const QString &path, Log::Category category,
                  const Async::Context &context, const std::function<void(const JSONReader &)> &check)
{
    const QString file = QFileInfo(path).fileName();
    removeStaleTemporaries(path);
    if (const auto code = heldCode(path)) {
        // The hold protects the file that is there. Once that file is gone
        // (an owner clearing its data removes it), nothing can be lost.
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT) {
            release(path);
        } else {
            logFailure(context, category, QStringLiteral("file.save_failed"),
                       FileError(*code, FileError::Kind::keptUnreadable), {{QStringLiteral("file"), file}});
            return false;
        }
    }
    const QByteArray bytes = document.toJson(QJsonDocument::Compact);
    if (check) {
        // What the reader would refuse is never written over a good file.
        try {
            check(JSONReader::parse(bytes));
        } catch (const Error &error) {
            logFailure(context, category, QStringLiteral("file.save_failed"), error, {{QStringLiteral("file"), file}});
            return false;
        }
    }
    const int code = replaceAtomically(path, bytes);
    if (code != 0)
        logFailure(context, category, QStringLiteral("file.save_failed"), FileError(code), {{QStringLiteral("file"), file}});
    return code == 0;
}

bool saveBytes(const QByteArray &bytes, const QString &path)
{
    removeStaleTemporaries(path);
    return replaceAtomically(path, bytes) == 0;
}

bool loadWith(const QString &path, Log::Category category, const std::function<void(const JSONReader &)> &decode,
              const Async::Context &context)
{
    const QString file = QFileInfo(path).fileName();
    removeStaleTemporaries(path);
    FileReader reader;
    {
        std::lock_guard guard(stateLock);
        reader = readerOverride;
    }
    const ReadOutcome outcome = reader ? reader(path) : readFile(path);
    switch (outcome.status) {
    case ReadOutcome::Status::missing:
        release(path);
        return false;
    case ReadOutcome::Status::failed:
        hold(path, outcome.posixCode);
        logFailure(context, category, QStringLiteral("file.read_failed"), FileError(outcome.posixCode), {{QStringLiteral("file"), file}});
        return false;
    case ReadOutcome::Status::ok:
        break;
    }

    try {
        decode(JSONReader::parse(outcome.bytes));
        release(path);
        return true;
    } catch (const Error &error) { // a DecodingError, or a record's own refusal
        const QFileInfo info(path);
        const QString backup = corruptName(info.fileName(), QDateTime::currentSecsSinceEpoch());
        const QByteArray from = QFile::encodeName(info.absoluteFilePath());
        const QByteArray to = QFile::encodeName(QDir(info.absolutePath()).filePath(backup));
        // Never over an earlier backup of the same second.
        if (moveWithoutReplacing(from, to) == 0) {
            OwnerOnlyFolder::makeFileOwnerOnly(to);
            release(path);
        } else {
            hold(path, errno);
        }
        logFailure(context, category, QStringLiteral("file.decode_failed"), error,
                   {{QStringLiteral("file"), file},
                    {QStringLiteral("bytes"), outcome.bytes.size()},
                    {QStringLiteral("backup"), backup}});
        return false;
    }
}

void setFileReaderForTesting(FileReader reader)
{
    std::lock_guard guard(stateLock);
    readerOverride = std::move(reader);
}

bool isHeld(const QString &path) { return heldCode(path).has_value(); }

} // namespace StoredJSON
