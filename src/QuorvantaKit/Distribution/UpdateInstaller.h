#pragma once

#include "Distribution/AppMover.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The on-disk steps of an update, beside the installed bundle:
//
//   <folder>/.<name>.unpack   the verified archive being unpacked
//   <folder>/.<name>.staged   the complete new bundle, then (after the swap) the old one
//
// Each step leaves a complete bundle at the install path: unpacking writes
// only into the unpack folder, staging is one rename, the swap of old and new
// is one renameat2(RENAME_EXCHANGE), and the old bundle leaves only after it.
// The names are fixed so that what a killed run left behind is found and
// removed at the next start (`cleanLeftovers`).
class UpdateInstaller {
public:
    // Called between steps and after each unpacked entry, with the step's
    // name ("unpack", "staged", "swapped", "discarded"); tests end the
    // process at a chosen call.
    using Step = std::function<void(const char *name)>;

    explicit UpdateInstaller(QString bundlePath, Step step = {});

    const QString &bundlePath() const { return m_bundle; }
    QString unpackPath() const;
    QString stagedPath() const;

    // A folder with the marker and an executable bin/quorvanta.
    static bool isBundle(const QString &path);

    // Removes what an earlier, interrupted update left beside the bundle.
    void cleanLeftovers() const;

    // Unpacks a verified archive and puts the new bundle at stagedPath().
    // The archive holds the bundle at its top or in one top folder. Throws
    // UpdateError (notWritable, unsafeArchive, truncated, notABundle) or
    // FileError; nothing of a failed staging stays behind.
    void stage(const QByteArray &archive) const;

    // Swaps the staged bundle with the installed one in one step, then
    // discards the old one (a failure of that is no failure of the update: the
    // next start removes it). Gives the new program's path. Throws FileError.
    QString swap(const AppMover::Discard &discard = AppMover::toTrash()) const;

private:
    QString beside(const QString &suffix) const;
    void step(const char *name) const;

    QString m_bundle;
    Step m_step;
};
