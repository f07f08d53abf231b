#include "Distribution/UpdateInstaller.h"

#include "Distribution/UpdateArchive.h"
#include "Distribution/UpdateError.h"
#include "Support/FileError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

bool present(const QString &path)
{
    struct stat info {};
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

void removeTree(const QString &path)
{
    std::error_code error;
    // Links inside are removed, never followed.
    std::filesystem::remove_all(std::filesystem::path(nativePath(path).toStdString()), error);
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
        const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFolder(const QString &path)
{
    const int folder = ::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Starts a program without a shell; -1 when it cannot be started.
pid_t spawn(const QString &program)
{
    QByteArray path = nativePath(program);
    char *argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    return ::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// Ended: no such process, or one that has ended and waits for its parent
// to collect its status (a zombie).
bool processGone(pid_t pid)
{
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH))
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(512);
    const qsizetype name = line.lastIndexOf(')');
    return name >= 0 && line.size() > name + 2 && line[name + 2] == 'Z';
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

QString UpdateInstaller::downloadPath() const
{
    return beside(QStringLiteral(".download"));
}

QString UpdateInstaller::unpackPath() const
{
    return beside(QStringLiteral(".unpack"));
}

QString UpdateInstaller::stagedPath() const
{
    return beside(QStringLiteral(".staged"));
}

QString UpdateInstaller::previousPath() const
{
    return beside(QStringLiteral(".previous"));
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

QString UpdateInstaller::versionLine(const QString &version, qint64 build)
{
    return QStringLiteral("Quorvanta %1 (%2)").arg(version).arg(build);
}

void UpdateInstaller::checkWritable() const
{
    const QString folder = QFileInfo(m_bundle).path();
    if (::access(nativePath(folder).constData(), W_OK) != 0 || ::access(nativePath(m_bundle).constData(), W_OK) != 0)
        throw UpdateError(UpdateError::Kind::notWritable, folder);
    if (AppMover::othersMayReplace(folder))
        throw UpdateError(UpdateError::Kind::openToOthers, folder);
}

UpdateInstaller::StagingLock::~StagingLock()
{
    ::close(m_fd);
}

std::shared_ptr<UpdateInstaller::StagingLock> UpdateInstaller::lockStaging() const
{
    const int fd = ::open(nativePath(m_bundle).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileError(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK)
            return nullptr;
        throw FileError(code);
    }
    return std::make_shared<StagingLock>(fd);
}

std::optional<UpdateInstaller::Identity> UpdateInstaller::identityOf(const QString &path)
{
    struct stat info {};
    if (::lstat(nativePath(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

void UpdateInstaller::cleanStaging() const
{
    for (const QString &path : {downloadPath(), unpackPath(), stagedPath()})
        if (present(path))
            removeTree(path);
}

void UpdateInstaller::cleanLeftovers(const AppMover::Discard &discard) const
{
    // Another session of the same bundle may be staging an update.
    const auto lock = lockStaging();
    if (!lock)
        return;
    cleanStaging();
    const QString previous = previousPath();
    if (!present(previous))
        return;
    if (discard)
        discard(previous);
    else
        removeTree(previous);
}

void UpdateInstaller::stage(const QString &archivePath) const
{
    checkWritable();
    for (const QString &path : {unpackPath(), stagedPath()})
        if (present(path))
            removeTree(path);
    const QString unpacked = unpackPath();
    if (::mkdir(nativePath(unpacked).constData(), 0755) != 0)
        throw FileError(errno);

    try {
        UpdateArchive::unpackFile(archivePath, unpacked, [this] { step("unpack"); });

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

        if (::renameat2(AT_FDCWD, nativePath(root).constData(), AT_FDCWD, nativePath(stagedPath()).constData(),
                        RENAME_NOREPLACE)
            != 0)
            throw FileError(errno);
        step("staged");
        if (present(unpacked))
            removeTree(unpacked);
    } catch (...) {
        for (const QString &path : {unpackPath(), stagedPath()}) {
            try {
                if (present(path))
                    removeTree(path);
            } catch (...) {
            }
        }
        throw;
    }
}

QString UpdateInstaller::swap(std::optional<Identity> expected) const
{
    const QString staged = stagedPath();
    if (!isBundle(staged))
        throw UpdateError(UpdateError::Kind::notABundle);
    // Only the bundle that started and named the signed version goes in,
    // never one put in its place since.
    if (expected && identityOf(staged) != expected)
        throw UpdateError(UpdateError::Kind::notABundle, QStringLiteral("staged bundle replaced"));
    // A bundle kept from an update before this one has done its work.
    if (present(previousPath()))
        removeTree(previousPath());
    // The new bundle's files reach the disk before the swap names them, so a
    // power cut after it cannot leave a bundle of empty files in place.
    syncTree(staged);
    // One step: the new bundle takes the install path, the old one the staged name.
    if (::renameat2(AT_FDCWD, nativePath(staged).constData(), AT_FDCWD, nativePath(m_bundle).constData(), RENAME_EXCHANGE)
        != 0)
        throw FileError(errno);
    step("swapped");
    // The old bundle stays until the new one has started once.
    if (::renameat2(AT_FDCWD, nativePath(staged).constData(), AT_FDCWD, nativePath(previousPath()).constData(),
                    RENAME_NOREPLACE)
        != 0)
        throw FileError(errno);
    syncFolder(QFileInfo(m_bundle).path());
    step("kept");
    return AppMover::executablePath(m_bundle);
}

UpdateInstaller::Finish UpdateInstaller::finishUpdate(pid_t oldProcess, qint64 failedBuild, const NoteRefused &noteRefused,
                                                      const Supervision &supervision) const
{
    using Clock = std::chrono::steady_clock;
    // One instance per session: the new program would only hand over to the old one.
    const auto oldDeadline = Clock::now() + supervision.oldExit;
    while (!processGone(oldProcess) && Clock::now() < oldDeadline)
        std::this_thread::sleep_for(supervision.poll);

    const QString previous = previousPath();
    if (!isBundle(previous)) {
        spawn(AppMover::executablePath(m_bundle));
        return Finish::nothingKept;
    }

    const pid_t child = spawn(AppMover::executablePath(m_bundle));
    bool failed = child < 0;
    const auto deadline = Clock::now() + supervision.confirm;
    while (!failed) {
        // The new program removes the kept bundle once it has started.
        if (!present(previous))
            return Finish::confirmed;
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            // A normal end (say, it handed over to a copy already running) is no failure.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return present(previous) ? Finish::running : Finish::confirmed;
            failed = true;
            break;
        }
        if (Clock::now() >= deadline)
            return Finish::running;
        std::this_thread::sleep_for(supervision.poll);
    }

    // Back to the old bundle in one step; the failed one takes the kept name.
    if (::renameat2(AT_FDCWD, nativePath(previous).constData(), AT_FDCWD, nativePath(m_bundle).constData(), RENAME_EXCHANGE)
        != 0)
        return Finish::running;
    syncFolder(QFileInfo(m_bundle).path());
    try {
        removeTree(previous);
    } catch (...) {
        // Removed at the next start.
    }
    // In the app's own settings, never in a file beside the bundle that
    // whoever can write the folder could leave there.
    if (noteRefused)
        noteRefused(failedBuild);
    spawn(AppMover::executablePath(m_bundle));
    return Finish::rolledBack;
}

UpdateInstaller::Finish UpdateInstaller::finishUpdate(pid_t oldProcess, qint64 failedBuild,
                                                      const NoteRefused &noteRefused) const
{
    return finishUpdate(oldProcess, failedBuild, noteRefused, Supervision());
}
