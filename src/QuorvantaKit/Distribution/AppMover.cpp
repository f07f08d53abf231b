/*
 * Finds out what kind of place the program runs from and can move its bundle to an install folder.
 * locate and location classify a path by the folders above it. install copies the bundle to a
 * hidden staging name, adjusts modes and attributes there and only then renames it into place, so
 * the final name does not show a half-made copy. moveAndRelaunch calls install, writes the desktop
 * entry, starts the new copy and quits. File operations, discarding and relaunching are passed in
 * as function objects; the system() factories and toTrash give the real ones.
 */
#include "Distribution/AppMover.h"

#include "Platform/FileRevealer.h"
#include "Support/FileError.h"
#include "Support/Log.h"
#include "Support/StoredJSON.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QString executableName = QStringLiteral("quorvanta");
const QString applicationId = QStringLiteral("com.tarvel.quorvanta");

bool startsWith(const QString &path, const QString &prefix)
{
    return path.startsWith(prefix, Qt::CaseSensitive);
}

// A folder prefix with its closing slash; empty for an empty or root folder.
QString under(const QString &folder)
{
    const QString cleaned = QDir::cleanPath(folder);
    // Every absolute path lies below the root, so a root folder would match them all; callers skip
    // an empty prefix.
    if (folder.isEmpty() || cleaned == QStringLiteral("/"))
        return {};
    // The closing slash keeps "/opt" from matching "/optional/app".
    return cleaned + QLatin1Char('/');
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

void throwErrno(int code)
{
    // A zero code becomes EIO, so the thrown error does not read as success.
    throw FileError(code ? code : EIO);
}

void logFailure(const QString &event, const std::exception_ptr &error, Log::Fields fields)
{
    const bool offline = Log::isNoNetwork(error);
    if (offline)
        fields.insert(QStringLiteral("offline"), true);
    Log::shared().write(offline ? Log::Level::warning : Log::Level::error, Log::Category::app, event,
                        Log::message(error), Log::withError(fields, error));
}

} // namespace

QString AppMover::MoveError::description() const
{
    return QCoreApplication::translate("AppMover", "No install folder Quorvanta can write to.");
}

QString AppMover::rawValue(Location location)
{
    // There is no default label, so a compiler can warn when a new location is not handled here.
    switch (location) {
    case Location::installed:
        return QStringLiteral("installed");
    case Location::diskImage:
        return QStringLiteral("disk_image");
    case Location::translocated:
        return QStringLiteral("translocated");
    case Location::elsewhere:
        break;
    }
    return QStringLiteral("elsewhere");
}

std::optional<AppMover::Location> AppMover::fromRawValue(const QString &raw)
{
    // Going through rawValue keeps both directions in step, but a new location must be added to
    // this list too. Unknown text gives no value.
    for (Location location : {Location::installed, Location::diskImage, Location::translocated, Location::elsewhere})
        if (rawValue(location) == raw)
            return location;
    return std::nullopt;
}

bool AppMover::needsMove(Location location)
{
    // A copy that lies elsewhere, such as one unpacked in the home folder outside the downloads,
    // may stay where it is.
    return location == Location::diskImage || location == Location::translocated;
}

bool AppMover::isPackageInstall(const QString &executablePath)
{
    // The path is cleaned first, so "/usr/../opt/x" does not count, while anything below
    // /usr/local does.
    return QDir::cleanPath(executablePath).startsWith(QLatin1String("/usr/"));
}

QString AppMover::markerName()
{
    return QStringLiteral("quorvanta.bundle");
}

QString AppMover::executablePath(const QString &bundlePath)
{
    return QDir(bundlePath).filePath(QStringLiteral("bin/") + executableName);
}

// For /opt/Q/bin/quorvanta the bundle is /opt/Q, provided the marker file lies directly in it. Any
// other file name, folder name or a missing marker gives no value.
std::optional<QString> AppMover::bundleRoot(const QString &executable)
{
    const QFileInfo exe(executable);
    if (exe.fileName() != executableName)
        return std::nullopt;
    QDir bin = exe.absoluteDir();
    // cdUp runs only when the folder name fits, and it changes the variable: from here on bin
    // stands for the parent folder.
    if ((bin.dirName() != QStringLiteral("bin") && bin.dirName() != QStringLiteral("libexec")) || !bin.cdUp())
        return std::nullopt;
    // The marker tells a bundle from a program in a shared folder: /usr/bin/quorvanta has the
    // right names, but /usr is no bundle without the file.
    if (!QFileInfo(bin.filePath(markerName())).isFile())
        return std::nullopt;
    return QDir::cleanPath(bin.absolutePath());
}

namespace {

// The path with links resolved when it exists, else only cleaned.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

// Whether one of the path's forms lies below one of the folders' forms.
bool below(const QStringList &pathForms, const QStringList &folders)
{
    for (const QString &folder : folders) {
        // An unset home arrives as an empty string and must not match anything.
        if (folder.isEmpty())
            continue;
        // Both spellings are tried: if /home/u is a link to /data/u, a path written either way is
        // found below it.
        for (const QString &form : {QDir::cleanPath(folder), canonical(folder)}) {
            const QString prefix = under(form);
            if (prefix.isEmpty())
                continue;
            for (const QString &path : pathForms)
                if (startsWith(path, prefix))
                    return true;
        }
    }
    return false;
}

QString runningExecutable()
{
    // The link resolves to the real file even when started through a symbolic link.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The link cannot be resolved when /proc is not mounted or the program file was removed while
    // running; Qt's own answer is used then.
    return exe.isEmpty() ? QCoreApplication::applicationFilePath() : exe;
}

} // namespace

AppMover::Places AppMover::Places::of(const QString &home, const QString &runtimeDir, const QString &downloads,
                                      const QString &tmpDir)
{
    Places places;
    places.home = home;
    places.installFolders = {QStringLiteral("/opt"), QStringLiteral("/usr")};
    if (!home.isEmpty())
        places.installFolders << QDir(home).filePath(QStringLiteral(".local/opt"));
    places.temporaryFolders = {QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    // Variables that are not set come in as empty strings and are left out.
    for (const QString &folder : {tmpDir, runtimeDir})
        if (!folder.isEmpty())
            places.temporaryFolders << folder;
    // Some set the download folder to the home folder itself: that makes no
    // copy in the home folder temporary.
    if (!downloads.isEmpty() && canonical(downloads) != canonical(home))
        places.temporaryFolders << downloads;
    places.mediaFolders = {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
    return places;
}

AppMover::Places AppMover::Places::system()
{
    return of(QDir::homePath(), qEnvironmentVariable("XDG_RUNTIME_DIR"),
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), qEnvironmentVariable("TMPDIR"));
}

AppMover::Location AppMover::location(const QString &bundlePath, const Places &places)
{
    // The path is tested as given and with its links resolved, so a match on either form is
    // enough.
    const QStringList forms{QDir::cleanPath(bundlePath), canonical(bundlePath)};
    // The order of the tests decides, as the folders overlap. Install folders come first because
    // .local/opt lies inside the home folder.
    if (below(forms, places.installFolders))
        return Location::installed;
    // Tested before the home folder because downloads usually lie in it: ~/Downloads/Q is
    // translocated, ~/apps/Q is elsewhere.
    if (below(forms, places.temporaryFolders))
        return Location::translocated;
    // Tested before the media folders, so a home folder mounted below /mnt is not taken for a disk
    // image.
    if (below(forms, {places.home}))
        return Location::elsewhere;
    if (below(forms, places.mediaFolders))
        return Location::diskImage;
    return Location::elsewhere;
}

AppMover::Location AppMover::locate(const QString &executable, const Places &places)
{
    if (const auto root = bundleRoot(executable))
        return location(*root, places);
    // An executable without a bundle around it counts as installed only directly under this
    // prefix.
    if (startsWith(QDir::cleanPath(executable), QStringLiteral("/usr/bin/")))
        return Location::installed;
    return Location::elsewhere;
}

AppMover::Location AppMover::current()
{
    // Worked out once, on the first call, and kept for the life of the process, even if files are
    // moved later.
    static const Location value = locate(runningExecutable(), Places::system());
    return value;
}

QString AppMover::currentPath()
{
    const QString exe = runningExecutable();
    return bundleRoot(exe).value_or(exe);
}

bool AppMover::isApplication()
{
    const QString exe = runningExecutable();
    return bundleRoot(exe).has_value() || startsWith(exe, QStringLiteral("/usr/bin/"));
}

QStringList AppMover::candidateFolders(const QString &home)
{
    // Both folders are also install folders in Places::of, so a moved copy is classified as
    // installed and needsMove is false for it. install takes the first usable one, so /opt is
    // preferred.
    return {QStringLiteral("/opt"), QDir(home).filePath(QStringLiteral(".local/opt"))};
}

AppMover::FileOps AppMover::FileOps::system()
{
    FileOps ops;
    // mkdir makes only the last level of the path, so the parent must exist, and the umask may
    // take bits off the 0755.
    ops.makeFolder = [](const QString &path) { return ::mkdir(native(path).constData(), 0755) == 0; };
    ops.isWritable = [](const QString &path) { return ::access(native(path).constData(), W_OK) == 0; };
    ops.copyTree = [](const QString &from, const QString &to) {
        std::error_code error;
        // Links are copied as links, not as the files they point to. No overwrite option is given,
        // so a file already at the target is an error; install clears the staging name beforehand.
        std::filesystem::copy(std::filesystem::path(native(from).toStdString()),
                              std::filesystem::path(native(to).toStdString()),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              error);
        if (error)
            throwErrno(error.value());
    };
    ops.removeTree = [](const QString &path) {
        std::error_code error;
        // Removes a link itself and not its target. A path that does not exist is no error, so
        // cleaning up twice does no harm.
        std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), error);
        if (error)
            throwErrno(error.value());
    };
    ops.exchange = [](const QString &a, const QString &b) {
        // Swaps two existing paths in one atomic step; both must be on the same file system.
        if (::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE) != 0)
            throwErrno(errno);
    };
    ops.rename = [](const QString &from, const QString &to) {
        // Fails with EEXIST when the target exists, where a plain rename could replace it.
        if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) != 0)
            throwErrno(errno);
    };
    return ops;
}

AppMover::Discard AppMover::toTrash()
{
    return [](const QString &path) {
        // Moving to the trash can fail, for example where the file system has none; the copy is
        // then deleted for good.
        if (QFile::moveToTrash(path))
            return;
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), error);
        if (error)
            throwErrno(error.value());
    };
}

bool AppMover::othersMayReplace(const QString &folder)
{
    struct stat info {};
    // A folder that cannot be examined counts as open to others, so usable refuses it.
    if (::stat(native(folder).constData(), &info) != 0)
        return true;
    // Mode 0777 gives true. Mode 1777, as /tmp has, gives false, because the sticky bit keeps
    // users from renaming or deleting entries they do not own; 0755 gives false as well.
    return (info.st_mode & S_IWOTH) && !(info.st_mode & S_ISVTX);
}

bool AppMover::usable(const QString &folder, const FileOps &ops)
{
    // A missing folder is created first, so the checks below look at the folder as it really is,
    // including one just made.
    if (!QFileInfo(folder).isDir() && !ops.makeFolder(folder)) {
        Log::shared().write(Log::Level::info, Log::Category::app, QStringLiteral("move.folder_skipped"), std::nullopt,
                            {{QStringLiteral("reason"), QStringLiteral("create_failed")}});
        return false;
    }
    // Another user could swap the copy for one of their own before it starts.
    if (othersMayReplace(folder)) {
        Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("move.folder_skipped"), std::nullopt,
                            {{QStringLiteral("reason"), QStringLiteral("open_to_others")}});
        return false;
    }
    // A folder that is merely not writable is passed over without a log entry, and install goes on
    // to the next candidate.
    return ops.isWritable(folder);
}

void AppMover::normaliseModes(const QString &path)
{
    // The iterator returns only what lies below the path, so the path itself is added by hand. It
    // does not enter linked folders, which keeps the changes inside the tree.
    QStringList paths{path};
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths.append(entries.next());
    for (const QString &file : paths) {
        // Opened without following a link: a link keeps its own (unused) mode.
        const int fd = ::open(native(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            // ELOOP is how O_NOFOLLOW reports a symbolic link. O_NONBLOCK in the call above keeps
            // it from waiting on a pipe that has no writer.
            if (errno == ELOOP)
                continue;
            throwErrno(errno);
        }
        struct stat info {};
        // The error is kept in a variable because close may change errno, and the descriptor must
        // be closed before throwing.
        int code = 0;
        if (::fstat(fd, &info) != 0) {
            code = errno;
        } else if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) {
            // Any execute bit makes a file 0755: 0700 becomes 0755 and 0600 becomes 0644. The
            // comparison below covers all of 07777, so a set-user-ID file with 04755 is reset to
            // 0755 too.
            const mode_t mode = S_ISDIR(info.st_mode) || (info.st_mode & 0111) ? 0755 : 0644;
            if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
                code = errno;
        }
        ::close(fd);
        if (code)
            throwErrno(code);
    }
}

int AppMover::clearDownloadOrigin(const QString &path)
{
    static const char *const names[] = {"user.xdg.origin.url", "user.xdg.referrer.url"};
    QStringList paths{path};
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths.append(entries.next());

    // Counts attributes, not files: one file can add two. A failure does not stop the loop, so the
    // rest is still cleared.
    int failures = 0;
    for (const QString &file : paths) {
        const QByteArray name = native(file);
        for (const char *attribute : names) {
            // This variant acts on a link itself, so a file outside the tree is not touched
            // through one.
            if (::lremovexattr(name.constData(), attribute) == 0)
                continue;
            // Absent, or a file system (or a symbolic link) that holds no user attributes.
            if (errno == ENODATA || errno == ENOTSUP || errno == EPERM)
                continue;
            ++failures;
        }
    }
    return failures;
}

// Copies the bundle into the first usable folder and returns its new path and whether something
// was there before. The source is left in place. Until the rename or swap, an existing copy at the
// destination is not touched.
AppMover::Installed AppMover::install(const QString &source, const QStringList &folders, const FileOps &ops,
                                      const Discard &discard)
{
    QString folder;
    for (const QString &candidate : folders) {
        if (usable(candidate, ops)) {
            folder = candidate;
            break;
        }
    }
    // Thrown before anything has been copied.
    if (folder.isEmpty())
        throw MoveError(MoveError::Kind::noWritableFolder);

    // Cleaning drops a trailing slash, which would otherwise give an empty name: "/tmp/Q/" becomes
    // "Q".
    const QString name = QFileInfo(QDir::cleanPath(source)).fileName();
    const QString destination = QDir(folder).filePath(name);
    // The staging copy, ".Q.partial" for a bundle named Q, lies beside the destination because a
    // rename cannot cross file systems.
    const QString staging = QDir(folder).filePath(QLatin1Char('.') + name + QStringLiteral(".partial"));

    // An earlier run that broke off can leave this name behind. exists follows links, so a
    // dangling link is found only by the second test.
    if (QFileInfo::exists(staging) || QFileInfo(staging).isSymLink())
        ops.removeTree(staging);
    ops.copyTree(source, staging);
    // A bundle unpacked by an archive tool may carry any modes: the copy gets ours.
    normaliseModes(staging);

    // Attributes that could not be cleared are only logged; they do not stop the install.
    if (const int left = clearDownloadOrigin(staging); left > 0)
        Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("move.quarantine_left"),
                            std::nullopt, {{QStringLiteral("files"), left}});

    // Past this point a failure removes the staging copy (ignoring a failure
    // of that removal) and leaves an older copy where it was.
    const auto dropStaging = [&] {
        try {
            ops.removeTree(staging);
        } catch (...) {
        }
    };

    const bool replaced = QFileInfo::exists(destination) || QFileInfo(destination).isSymLink();
    QString older;
    try {
        if (!replaced) {
            // If something appeared at the destination after the check above, this fails rather
            // than replacing it, and the staging copy is removed.
            ops.rename(staging, destination);
        } else {
            try {
                // One step: the new copy takes the place, the older one the staging name.
                ops.exchange(staging, destination);
                older = staging;
            } catch (const FileError &error) {
                // These codes mean that the kernel or file system does not know the swap. Any
                // other, such as EACCES, is a real failure and goes to the outer handler.
                if (error.posixCode() != EINVAL && error.posixCode() != ENOSYS && error.posixCode() != ENOTSUP)
                    throw;
                // A file system that cannot swap: set the older copy aside,
                // move the new one in, and put the older one back on failure.
                const QString aside = QDir(folder).filePath(QLatin1Char('.') + name + QStringLiteral(".old"));
                if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
                    ops.removeTree(aside);
                // Between this rename and the next there is nothing at the destination, a gap the
                // swap does not have.
                ops.rename(destination, aside);
                try {
                    ops.rename(staging, destination);
                } catch (...) {
                    // A failure to put the older copy back is swallowed, so the rethrow below
                    // passes on the error that caused it.
                    try {
                        ops.rename(aside, destination);
                    } catch (...) {
                    }
                    throw;
                }
                older = aside;
            }
        }
    } catch (...) {
        dropStaging();
        throw;
    }

    // Discarding comes last, once the new copy is in place, so no failure before this costs the
    // user the older copy.
    if (!older.isEmpty()) {
        try {
            discard(older);
        } catch (...) {
            // The new copy is in place; an older copy that stays behind under
            // a hidden name is removed by the next install.
            const auto error = std::current_exception();
            Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("move.discard_failed"),
                                Log::message(error), Log::withError({}, error));
        }
    }
    return {destination, replaced};
}

// Quoted where needed, with the characters that are special inside quotes
// escaped, and then escaped again as a string value of the entry file.
QString AppMover::execArgument(const QString &argument)
{
    // The characters that force quotes around an argument in an Exec line.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (QChar c : argument)
        quote = quote || reserved.contains(c);
    QString out = argument;
    // A single percent sign starts a field code such as %f in an Exec line, so a literal one is
    // doubled, with or without quotes.
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (quote) {
        QString escaped;
        for (QChar c : out) {
            // Only these four need a backslash inside the quotes; a blank or a semicolon is
            // covered by the quotes alone.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        out = QLatin1Char('"') + escaped + QLatin1Char('"');
    }
    // Backslashes are doubled before the line breaks are replaced, or the backslash of a new "\n"
    // would be doubled too. With both layers a$b becomes "a\$b" and then "a\\$b".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A line break in a path would end the line and start a key of its own.
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return out;
}

QString AppMover::desktopEntry(const QString &bundlePath)
{
    const QString icon =
        QDir(bundlePath).filePath(QStringLiteral("share/icons/hicolor/scalable/apps/") + applicationId + QStringLiteral(".svg"));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.4\n");
    text += QStringLiteral("Name=Quorvanta\n");
    text += QStringLiteral("GenericName=Meeting Assistant\n");
    text += QStringLiteral("Comment=Prepares you for the day's meetings from the system tray\n");
    const QString program = executablePath(bundlePath);
    // A stale entry (the bundle removed) is not shown.
    text += QStringLiteral("TryExec=") + entryValue(program) + QLatin1Char('\n');
    // Exec is a command line with quotes and field codes, so the path goes through execArgument.
    // TryExec and Icon hold a plain string, for which entryValue is enough.
    text += QStringLiteral("Exec=") + execArgument(program) + QLatin1Char('\n');
    text += QStringLiteral("Icon=") + entryValue(icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("Categories=Office;Calendar;\n");
    text += QStringLiteral("StartupNotify=false\n");
    text += QStringLiteral("StartupWMClass=") + windowClass() + QLatin1Char('\n');
    text += QStringLiteral("X-GNOME-UsesNotifications=true\n");
    return text;
}

QString AppMover::entryValue(const QString &value)
{
    QString out = value;
    // The backslash goes first here as well, so the sequences added after it stay single.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return out;
}

QString AppMover::windowClass()
{
    // A desktop compares StartupWMClass with the class of a window to tie the window to its entry,
    // so this must equal the class the app's windows carry.
    return QStringLiteral("Quorvanta");
}

QString AppMover::desktopEntryPath()
{
    // The entry goes into the user's own data folder, so writing it needs no special rights even
    // when the bundle went to /opt. With the same file name each time, a later move replaces the
    // entry.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("applications/") + applicationId + QStringLiteral(".desktop"));
}

void AppMover::writeDesktopEntry(const QString &bundlePath, const QString &entryPath)
{
    writeEntryFile(desktopEntry(bundlePath).toUtf8(), entryPath);
}

void AppMover::writeEntryFile(const QByteArray &text, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw FileError(EACCES);
    // A new file beside the entry, renamed over it: the rename replaces a
    // link at the path instead of writing through it.
    if (!StoredJSON::saveBytes(text, path))
        throw FileError(EIO);
}

QString AppMover::relaunchProgram()
{
    return QStringLiteral("/bin/sh");
}

QStringList AppMover::relaunchArguments(const QString &executable)
{
    // The sleep gives the old process time to quit before the new one starts. The path is passed
    // as $0 and not pasted into the script, so blanks or quotes in it are not read by the shell,
    // and exec lets the program take the shell's place.
    return {QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\""), executable};
}

AppMover::Relaunch AppMover::Relaunch::system()
{
    Relaunch relaunch;
    relaunch.start = [](const QString &program, const QStringList &arguments, QString *error) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        // Detached, so the new process goes on when this one quits.
        if (process.startDetached())
            return true;
        if (error)
            *error = process.errorString();
        return false;
    };
    relaunch.reveal = [](const QString &path) { FileRevealer::reveal(path); };
    // The zero timer puts the quit off until the event loop runs again, so moveAndRelaunch can
    // return to its caller first.
    relaunch.quit = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    return relaunch;
}

namespace {
// The error of a relaunch process that could not start.
class RelaunchError : public ErrorBase<RelaunchError> {
public:
    explicit RelaunchError(QString reason) : m_reason(std::move(reason)) {}
    QString typeName() const override { return QStringLiteral("QuorvantaKit.AppMover.RelaunchError"); }
    QString description() const override { return m_reason; }

private:
    QString m_reason;
};
} // namespace

void AppMover::moveAndRelaunch()
{
    // Outside a bundle the executable file itself is what gets moved.
    const QString bundle = bundleRoot(runningExecutable()).value_or(runningExecutable());
    moveAndRelaunch(bundle, candidateFolders(QDir::homePath()), current(), FileOps::system(), toTrash(),
                    Relaunch::system(), desktopEntryPath());
}

void AppMover::moveAndRelaunch(const QString &bundle, const QStringList &folders, Location from, const FileOps &ops,
                               const Discard &discard, const Relaunch &relaunch, const QString &desktopEntryFile)
{
    Log::OpBinding op(QStringLiteral("move-") + QString::number(QRandomGenerator::global()->generate(), 36));
    QElapsedTimer started;
    started.start();

    Installed installed;
    try {
        installed = install(bundle, folders, ops, discard);
    } catch (...) {
        // Logged here and thrown on: no entry is written, nothing is started, and the running copy
        // goes on as before.
        logFailure(QStringLiteral("move.failed"), std::current_exception(),
                   {{QStringLiteral("location"), rawValue(from)}});
        throw;
    }

    // The log gets only "system" or "user", since a path in the home folder would contain the
    // user's name.
    const bool system = startsWith(installed.path, QStringLiteral("/opt/"));
    Log::shared().write(Log::Level::notice, Log::Category::app, QStringLiteral("move.done"), std::nullopt,
                        {{QStringLiteral("location"), rawValue(from)},
                         {QStringLiteral("folder"), system ? QStringLiteral("system") : QStringLiteral("user")},
                         {QStringLiteral("replaced"), installed.replaced},
                         {QStringLiteral("ms"), static_cast<qint64>(started.elapsed())}});

    // Menus launch the new copy from now on; the move stands without it.
    try {
        writeDesktopEntry(installed.path, desktopEntryFile);
    } catch (...) {
        const auto error = std::current_exception();
        Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("move.desktop_entry_failed"),
                            Log::message(error), Log::withError({}, error));
    }

    QString reason;
    // Quitting depends on a successful start; otherwise the user would be left with no running
    // copy.
    if (relaunch.start(relaunchProgram(), relaunchArguments(executablePath(installed.path)), &reason)) {
        relaunch.quit();
        return;
    }
    // The exception is made only because logFailure takes one, and it is not thrown: the move
    // itself succeeded, so the user is shown the new copy and this one keeps running.
    logFailure(QStringLiteral("move.relaunch_failed"), std::make_exception_ptr(RelaunchError(reason)), {});
    relaunch.reveal(installed.path);
}
