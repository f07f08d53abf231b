#pragma once

#include "Distribution/AppMover.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

// The on-disk steps of an update, beside the installed bundle:
//
//   <folder>/.<name>.download     the archive while it downloads (mode 0600)
//   <folder>/.<name>.unpack       the verified archive being unpacked
//   <folder>/.<name>.staged       the complete new bundle
//   <folder>/.<name>.previous     after the swap, the old bundle, kept until
//                                 the new one has started once
//
// Each step leaves a complete bundle at the install path: unpacking writes
// only into the unpack folder, staging is one rename, the swap of old and new
// is one renameat2(RENAME_EXCHANGE), and so is going back. The names are fixed
// so that what a killed run left behind is found at the next start.
//
// These names are free for anyone who can write the folder, so a folder
// that other users can write (without the sticky bit, which keeps them off
// entries they do not own) never takes an update; and the staging belongs to
// one process at a time (a lock on the bundle folder), since several
// sessions may run the same bundle.
class UpdateInstaller {
public:
    // Called between steps and after each unpacked entry, with the step's
    // name ("unpack", "staged", "swapped", "kept"); tests end the process at
    // a chosen call.
    using Step = std::function<void(const char *name)>;

    explicit UpdateInstaller(QString bundlePath, Step step = {});

    const QString &bundlePath() const { return m_bundle; }
    QString downloadPath() const;
    QString unpackPath() const;
    QString stagedPath() const;
    QString previousPath() const;

    // A folder with the marker and an executable bin/quorvanta.
    static bool isBundle(const QString &path);

    // The first line `--version` prints: "Quorvanta <version> (<build>)".
    static QString versionLine(const QString &version, qint64 build);

    // Whether the folder around the bundle can take a new one; throws
    // UpdateError::notWritable when not, and UpdateError::openToOthers when
    // other users could replace what is staged there.
    void checkWritable() const;

    // The staging beside the bundle held by this process: a lock on the
    // bundle folder, released when the last copy of the handle goes. None
    // while another process holds it.
    class StagingLock {
    public:
        explicit StagingLock(int fd) : m_fd(fd) {}
        ~StagingLock();
        StagingLock(const StagingLock &) = delete;
        StagingLock &operator=(const StagingLock &) = delete;

    private:
        int m_fd;
    };
    std::shared_ptr<StagingLock> lockStaging() const;

    // Which folder a path names (device and inode, a link not followed); none when absent.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity &) const = default;
    };
    static std::optional<Identity> identityOf(const QString &path);

    // Removes a download, unpacking or staged bundle that an earlier,
    // interrupted update left beside the bundle.
    void cleanStaging() const;
    // cleanStaging(), and the bundle kept from before the last update: called
    // once the bundle at the install path has started. `discard` takes the
    // kept bundle (removed when empty). Nothing while another process holds
    // the staging.
    void cleanLeftovers(const AppMover::Discard &discard = {}) const;

    // Unpacks a verified archive file and puts the new bundle at stagedPath().
    // The archive holds the bundle at its top or in one top folder. Throws
    // UpdateError (notWritable, unsafeArchive, truncated, notABundle) or
    // FileError; nothing of a failed staging stays behind.
    void stage(const QString &archivePath) const;

    // Swaps the staged bundle with the installed one in one step and keeps
    // the old one at previousPath(). Gives the new program's path. With
    // `staged`, only that folder (the one that was checked) is swapped in.
    // Throws FileError or UpdateError::notABundle.
    QString swap(std::optional<Identity> staged = std::nullopt) const;

    // What the relaunch after a swap does, run by the old program from its
    // kept copy once the process that swapped has ended.
    struct Supervision {
        // How long the old process may take to end.
        std::chrono::milliseconds oldExit{30000};
        // How long the new program has to start (it removes the kept bundle).
        std::chrono::milliseconds confirm{120000};
        std::chrono::milliseconds poll{100};
    };
    enum class Finish {
        confirmed, // the new program started and removed the kept bundle
        running, // the new program runs, or ended normally, without having confirmed yet
        rolledBack, // it failed before starting: the old bundle is back and runs
        nothingKept, // no kept bundle: the program was simply started
    };
    // Records a build that was put back in the app's own settings.
    using NoteRefused = std::function<void(qint64 build)>;
    // Waits for `oldProcess` to end, starts the new program and watches it:
    // if it ends with a failure before it removed the kept bundle, swaps the
    // old bundle back in one step, removes the failed one, has `noteRefused`
    // record `failedBuild` and starts the old program.
    Finish finishUpdate(pid_t oldProcess, qint64 failedBuild, const NoteRefused &noteRefused,
                        const Supervision &supervision) const;
    Finish finishUpdate(pid_t oldProcess, qint64 failedBuild, const NoteRefused &noteRefused) const;

private:
    QString beside(const QString &suffix) const;
    void step(const char *name) const;

    QString m_bundle;
    Step m_step;
};
