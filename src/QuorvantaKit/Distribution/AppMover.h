#pragma once

#include "Support/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where the running copy of the app lives, and moving a portable bundle into
// an install folder. A bundle is a folder holding bin/quorvanta (the
// launcher; the program itself is libexec/quorvanta) and the marker file
// `markerName()`, wherever it is; the Debian package (under /usr) is
// installed by the package manager and never moved.
//
// One rule places a copy, for every use (notifications and reports, the move
// offer, the updater, the login item), on canonical paths (links in the path
// resolved, so a linked home or /opt -> var/opt changes nothing): a copy in
// an install folder is installed; one in a temporary folder or the user's
// download folder, or on removable or read-only media, can neither update
// itself nor start at login and offers a move into /opt or ~/.local/opt; any
// other bundle (~/Apps, the home folder) runs and updates where it is.
class AppMover {
public:
    // diskImage: removable or read-only media (/media, /run/media, /mnt);
    // translocated: a temporary folder (/tmp, /var/tmp, $TMPDIR,
    // $XDG_RUNTIME_DIR) or the user's download folder.
    enum class Location { installed, diskImage, translocated, elsewhere };

    // The folders that place a bundle. Each is compared as given and in its
    // canonical form.
    struct Places {
        QString home;
        QStringList installFolders; // /opt, ~/.local/opt, /usr
        QStringList temporaryFolders; // /tmp, /var/tmp, $TMPDIR, $XDG_RUNTIME_DIR, the download folder
        QStringList mediaFolders; // /media, /run/media, /mnt

        // The standard folders for a home folder, a runtime folder ($XDG_RUNTIME_DIR,
        // may be empty), a download folder (ignored when it is the home folder itself)
        // and a temporary folder ($TMPDIR, may be empty).
        static Places of(const QString &home, const QString &runtimeDir, const QString &downloads,
                         const QString &tmpDir = {});
        // The running user's.
        static Places system();
    };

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

    // The bundle folder that holds `executable` as bin/quorvanta or
    // libexec/quorvanta next to the marker, or none (a build tree, the
    // package, a bare copy).
    static std::optional<QString> bundleRoot(const QString &executable);

    // The location of a bundle folder, on canonical paths, case-sensitive,
    // first match wins: an install folder gives installed; a temporary or
    // download folder translocated; the rest of the home folder elsewhere
    // (a home on a mounted disk is no removable medium); media diskImage;
    // anything else elsewhere.
    static Location location(const QString &bundlePath, const Places &places);
    // The location of a running executable: the package's /usr/bin is
    // installed; a bundle is placed by `location`; anything else is elsewhere.
    static Location locate(const QString &executable, const Places &places);

    // The running copy's location, decided once per process.
    static Location current();
    // The running executable's bundle folder, or its own path outside a bundle.
    static QString currentPath();
    // The running program is the packaged or a bundled app (not a build tree).
    static bool isApplication();

    // Whether users other than the owner may rename or replace what is in
    // the folder: it is writable by others and has no sticky bit (or cannot
    // be read). Such a folder never takes a bundle, moved or updated.
    static bool othersMayReplace(const QString &folder);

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

    // Gives every file and folder of a copied tree the modes an unpacked
    // update gets: folders 0755, files 0755 when executable by anyone and
    // 0644 otherwise (no set-id or others-write bit); links are left alone.
    // Throws FileError.
    static void normaliseModes(const QString &path);

    // Removes the browser's download-origin attributes from a tree, symbolic
    // links not followed; gives the number of removals that failed (an
    // attribute not present, or a file system without them, is no failure).
    static int clearDownloadOrigin(const QString &path);

    // One argument of a desktop entry's Exec line, quoted and escaped.
    static QString execArgument(const QString &argument);

    // A value of a desktop entry's key, escaped (backslash, line breaks, tabs).
    static QString entryValue(const QString &value);
    // The class the app's windows carry (WM_CLASS), named by desktop entries'
    // StartupWMClass so docks match windows to their entry.
    static QString windowClass();
    // Writes a desktop entry file in one step, replacing whatever is at the
    // path (a link there is replaced, never followed). Throws FileError.
    static void writeEntryFile(const QByteArray &text, const QString &path);

    // The desktop entry of a moved bundle, so menus launch the new copy.
    static QString desktopEntry(const QString &bundlePath);
    static QString desktopEntryPath();
    // Writes the entry in one step, replacing whatever is at the path (a
    // link there is replaced, never followed). Throws FileError.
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
