#pragma once

#include "Support/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where the running copy of the app lives, and moving a portable bundle into
// an install folder. A bundle is a folder holding bin/quorvanta and the marker
// file `markerName()`; the Debian package (under /usr) is installed by the
// package manager and never moved.
//
// A copy run from removable or read-only media, or from a temporary folder
// (unpacked by an archive tool), can neither update itself nor start at login;
// such a copy offers a move into /opt or ~/.local/opt.
class AppMover {
public:
    // diskImage: removable or read-only media (/media, /run/media, /mnt);
    // translocated: a temporary folder (/tmp, $XDG_RUNTIME_DIR).
    enum class Location { installed, diskImage, translocated, elsewhere };

    // "installed", "disk_image", "translocated", "elsewhere".
    static QString rawValue(Location location);
    static std::optional<Location> fromRawValue(const QString &raw);
    // Only media and temporary copies offer a move.
    static bool needsMove(Location location);
    // The program was installed by the system's package manager (under /usr),
    // which also brings its updates.
    static bool isPackageInstall(const QString &executablePath);

    class MoveError : public ErrorBase<MoveError> {
    public:
        enum class Kind { noWritableFolder };
        explicit MoveError(Kind kind = Kind::noWritableFolder) : m_kind(kind) {}
        QString typeName() const override { return QStringLiteral("QuorvantaKit.AppMover.MoveError"); }
        qint64 code() const override { return 0; }
        QString description() const override;
        Kind kind() const { return m_kind; }

    private:
        Kind m_kind;
    };

    // The marker file at the top of a bundle folder.
    static QString markerName();
    // The executable inside a bundle folder.
    static QString executablePath(const QString &bundlePath);

    // The bundle folder that holds `executable` as bin/quorvanta next to the
    // marker, or none (a build tree, the package, a bare copy).
    static std::optional<QString> bundleRoot(const QString &executable);

    // The location of a bundle folder; pure, on the cleaned path strings,
    // case-sensitive, first match wins. `runtimeDir` is $XDG_RUNTIME_DIR
    // (empty when unset).
    static Location location(const QString &bundlePath, const QString &home, const QString &runtimeDir = {});
    // The location of a running executable: the package's /usr/bin is
    // installed; a bundle is placed by `location`; anything else is elsewhere.
    static Location locate(const QString &executable, const QString &home, const QString &runtimeDir = {});

    // The running copy's location, decided once per process.
    static Location current();
    // The running executable's bundle folder, or its own path outside a bundle.
    static QString currentPath();
    // The running program is the packaged or a bundled app (not a build tree).
    static bool isApplication();

    // The candidate install folders, in order: /opt, then ~/.local/opt.
    static QStringList candidateFolders(const QString &home);

    // The file operations of an install; the system's by default, replaced in
    // tests to make a step fail. Each throws FileError on failure.
    struct FileOps {
        // Creates one folder (not its parents); false when that fails.
        std::function<bool(const QString &path)> makeFolder;
        std::function<bool(const QString &path)> isWritable;
        std::function<void(const QString &from, const QString &to)> copyTree;
        std::function<void(const QString &path)> removeTree;
        // Swaps two existing paths in one step (FileError EINVAL or ENOSYS
        // where the file system cannot).
        std::function<void(const QString &a, const QString &b)> exchange;
        // Renames without replacing an existing target.
        std::function<void(const QString &from, const QString &to)> rename;

        static FileOps system();
    };
    // What happens to an older installed copy once the new one is in place.
    using Discard = std::function<void(const QString &path)>;
    // The freedesktop trash, else deleting it (a system folder has no trash).
    static Discard toTrash();

    struct Installed {
        QString path;
        bool replaced = false;
        bool operator==(const Installed &) const = default;
    };

    // Copies `source` into the first usable folder as a hidden staging copy,
    // clears its download-origin attributes, and puts it in place: it swaps
    // with an older copy in one step (the older copy is discarded only after
    // the new one is in place), or takes a free place. A failure leaves an
    // older copy where it was and no staging copy behind (a failed copy
    // leaves its staging copy for the next attempt to remove). Throws
    // MoveError::noWritableFolder or the FileError that stopped it.
    static Installed install(const QString &source, const QStringList &folders, const FileOps &ops = FileOps::system(),
                             const Discard &discard = toTrash());

    // Removes the browser's download-origin attributes from a tree, symbolic
    // links not followed; gives the number of removals that failed (an
    // attribute not present, or a file system without them, is no failure).
    static int clearDownloadOrigin(const QString &path);

    // One argument of a desktop entry's Exec line, quoted and escaped.
    static QString execArgument(const QString &argument);

    // The desktop entry of a moved bundle, so menus launch the new copy.
    static QString desktopEntry(const QString &bundlePath);
    static QString desktopEntryPath();
    static void writeDesktopEntry(const QString &bundlePath, const QString &entryPath);

    // The relaunch: /bin/sh -c "sleep 1; exec \"$0\"" with the executable as $0.
    static QString relaunchProgram();
    static QStringList relaunchArguments(const QString &executable);

    struct Relaunch {
        // Starts a detached process; false with a reason when it cannot.
        std::function<bool(const QString &program, const QStringList &arguments, QString *error)> start;
        // Shows the new copy in the file manager.
        std::function<void(const QString &path)> reveal;
        // Ends this process.
        std::function<void()> quit;

        static Relaunch system();
    };

    // Moves the running bundle and relaunches it from the new place (this
    // process is then asked to quit). Throws what the install threw; a
    // relaunch that cannot start is logged and the new copy revealed instead.
    static void moveAndRelaunch();
    // The same for a given bundle and folders.
    static void moveAndRelaunch(const QString &bundle, const QStringList &folders, Location from, const FileOps &ops,
                                const Discard &discard, const Relaunch &relaunch, const QString &desktopEntryFile);

private:
    static bool usable(const QString &folder, const FileOps &ops);
};
