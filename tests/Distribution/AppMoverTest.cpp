// Where the running copy lives, and installing a bundle into an install folder.
#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include "Distribution/AppMover.h"
#include "Support/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/xattr.h>

using namespace QuorvantaTest;
using Location = AppMover::Location;

namespace {

struct LocationCase {
    const char *path;
    Location expected;
};

TEST(AppMoverLocation, FollowsTheTableOfInstallFoldersMediaAndTemporaryFolders)
{
    const QString home = QStringLiteral("/home/ana");
    const QString runtime = QStringLiteral("/run/user/1000");
    const LocationCase cases[] = {
        {"/opt/Quorvanta", Location::installed},
        {"/home/ana/.local/opt/Quorvanta", Location::installed},
        {"/usr/lib/quorvanta", Location::installed},
        {"/media/ana/USB/Quorvanta", Location::diskImage},
        {"/run/media/ana/USB/Quorvanta", Location::diskImage},
        {"/mnt/share/Quorvanta", Location::diskImage},
        {"/tmp/Quorvanta", Location::translocated},
        {"/run/user/1000/Quorvanta", Location::translocated},
        // A temporary folder is decided before media, as a translocated copy was.
        {"/tmp/media/Quorvanta", Location::translocated},
        {"/home/ana/Downloads/Quorvanta", Location::elsewhere},
        // A folder that only begins with the letters of an install folder.
        {"/optional/Quorvanta", Location::elsewhere},
        {"/home/ana/.local/optional/Quorvanta", Location::elsewhere},
        {"/mediastore/Quorvanta", Location::elsewhere},
        // Another user's home folder.
        {"/home/bo/.local/opt/Quorvanta", Location::elsewhere},
        // Dots in a path are resolved before it is placed.
        {"/opt/../home/ana/Downloads/Quorvanta", Location::elsewhere},
        {"/OPT/Quorvanta", Location::elsewhere},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppMover::location(QString::fromUtf8(c.path), home, runtime), c.expected) << c.path;

    // Without $XDG_RUNTIME_DIR nothing under /run counts as temporary.
    EXPECT_EQ(AppMover::location(QStringLiteral("/run/user/1000/Quorvanta"), home, {}), Location::elsewhere);
}

TEST(AppMoverLocation, RawValuesRoundTripAndOnlyMediaAndTemporaryCopiesMove)
{
    for (Location l : {Location::installed, Location::diskImage, Location::translocated, Location::elsewhere})
        EXPECT_EQ(AppMover::fromRawValue(AppMover::rawValue(l)), l);
    EXPECT_EQ(AppMover::rawValue(Location::diskImage), QStringLiteral("disk_image"));
    EXPECT_FALSE(AppMover::fromRawValue(QStringLiteral("Installed")).has_value());
    EXPECT_TRUE(AppMover::needsMove(Location::diskImage));
    EXPECT_TRUE(AppMover::needsMove(Location::translocated));
    EXPECT_FALSE(AppMover::needsMove(Location::installed));
    EXPECT_FALSE(AppMover::needsMove(Location::elsewhere));
}

// A bundle folder: bin/quorvanta, the marker, and a version file that tells copies apart.
QString makeBundle(const TempDir &dir, const QString &relative, const QByteArray &version, bool marker = true)
{
    dir.write(relative + QStringLiteral("/bin/quorvanta"), "#!/bin/sh\n");
    QFile::setPermissions(dir.filePath(relative + QStringLiteral("/bin/quorvanta")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.write(relative + QStringLiteral("/share/version"), version);
    if (marker)
        dir.write(relative + QLatin1Char('/') + AppMover::markerName(), "bundle\n");
    return dir.filePath(relative);
}

QByteArray versionIn(const QString &bundle)
{
    QFile file(QDir(bundle).filePath(QStringLiteral("share/version")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AppMoverLocation, OnlyABundleWithItsMarkerIsPlacedByItsFolder)
{
    TempDir dir;
    const QString bundle = makeBundle(dir, QStringLiteral("Quorvanta"), "1");
    const QString bare = makeBundle(dir, QStringLiteral("build"), "1", false);
    const QString exe = AppMover::executablePath(bundle);

    EXPECT_EQ(AppMover::bundleRoot(exe), QDir::cleanPath(bundle));
    EXPECT_FALSE(AppMover::bundleRoot(AppMover::executablePath(bare)).has_value());
    // The temporary folder of the test is under /tmp: a bundle there is temporary, a build tree is not.
    if (bundle.startsWith(QStringLiteral("/tmp/"))) {
        EXPECT_EQ(AppMover::locate(exe, QDir::homePath()), Location::translocated);
    }
    EXPECT_EQ(AppMover::locate(AppMover::executablePath(bare), QDir::homePath()), Location::elsewhere);
    EXPECT_EQ(AppMover::locate(QStringLiteral("/usr/bin/quorvanta"), QDir::homePath()), Location::installed);
}

// Folders to install into, a source bundle, and a record of what was discarded.
class AppMoverInstall : public ::testing::Test {
protected:
    TempDir dir;
    QString source = makeBundle(dir, QStringLiteral("media/Quorvanta"), "new");
    QString folder = dir.filePath(QStringLiteral("opt"));
    QString destination = dir.filePath(QStringLiteral("opt/Quorvanta"));
    QString staging = dir.filePath(QStringLiteral("opt/.Quorvanta.partial"));
    QStringList discarded;
    // What the destination held when the older copy was discarded.
    QByteArray versionAtDiscard;
    AppMover::FileOps ops = AppMover::FileOps::system();

    void SetUp() override { QDir().mkpath(folder); }

    AppMover::Discard recordingDiscard()
    {
        return [this](const QString &path) {
            discarded.append(path);
            versionAtDiscard = versionIn(destination);
            QDir(path).removeRecursively();
        };
    }
    AppMover::Installed install() { return AppMover::install(source, {folder}, ops, recordingDiscard()); }
};

TEST_F(AppMoverInstall, InstallsIntoAFreePlaceWithoutReplacing)
{
    const auto installed = install();
    EXPECT_EQ(installed, (AppMover::Installed{destination, false}));
    EXPECT_EQ(versionIn(destination), "new");
    EXPECT_TRUE(QFileInfo(AppMover::executablePath(destination)).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(discarded.isEmpty());
    // The source stays where it was.
    EXPECT_EQ(versionIn(source), "new");
}

TEST_F(AppMoverInstall, RemovesALeftoverStagingCopyFirst)
{
    dir.write(QStringLiteral("opt/.Quorvanta.partial/stale"), "from an earlier attempt");
    install();
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(QDir(destination).filePath(QStringLiteral("stale"))));
    EXPECT_EQ(versionIn(destination), "new");
}

TEST_F(AppMoverInstall, DiscardsTheOlderCopyOnlyOnceTheNewOneIsInPlace)
{
    makeBundle(dir, QStringLiteral("opt/Quorvanta"), "old");
    const auto installed = install();
    EXPECT_TRUE(installed.replaced);
    EXPECT_EQ(versionIn(destination), "new");
    ASSERT_EQ(discarded.size(), 1);
    EXPECT_EQ(versionAtDiscard, "new");
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST_F(AppMoverInstall, AFailedFinalMoveKeepsTheOlderCopyAndLeavesNoStagingCopy)
{
    makeBundle(dir, QStringLiteral("opt/Quorvanta"), "old");
    ops.exchange = [](const QString &, const QString &) { throw FileError(EIO); };
    try {
        install();
        FAIL() << "the install went on";
    } catch (const FileError &error) {
        EXPECT_EQ(error.posixCode(), EIO);
    }
    EXPECT_EQ(versionIn(destination), "old");
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(discarded.isEmpty());
}

TEST_F(AppMoverInstall, WithoutASwapSetsTheOlderCopyAsideAndPutsItBackOnFailure)
{
    makeBundle(dir, QStringLiteral("opt/Quorvanta"), "old");
    ops.exchange = [](const QString &, const QString &) { throw FileError(EINVAL); };
    const auto system = AppMover::FileOps::system();

    // The final move fails: the older copy is back and nothing is left beside it.
    ops.rename = [system, this](const QString &from, const QString &to) {
        if (from == staging)
            throw FileError(EXDEV);
        system.rename(from, to);
    };
    EXPECT_THROW(install(), FileError);
    EXPECT_EQ(versionIn(destination), "old");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Quorvanta")});

    // It succeeds: the new copy is in place before the older one is discarded.
    ops.rename = system.rename;
    EXPECT_TRUE(install().replaced);
    EXPECT_EQ(versionIn(destination), "new");
    EXPECT_EQ(versionAtDiscard, "new");
}

TEST_F(AppMoverInstall, AFailedCopyEndsTheInstallBeforeTouchingTheOlderCopy)
{
    makeBundle(dir, QStringLiteral("opt/Quorvanta"), "old");
    ops.copyTree = [](const QString &, const QString &) { throw FileError(ENOSPC); };
    EXPECT_THROW(install(), FileError);
    EXPECT_EQ(versionIn(destination), "old");
}

TEST_F(AppMoverInstall, SkipsFoldersItCannotCreateOrWriteAndCreatesAMissingOne)
{
    CapturedLog log;
    const QString readOnly = dir.filePath(QStringLiteral("system"));
    QDir().mkpath(readOnly);
    const QString missingParent = dir.filePath(QStringLiteral("no/such/opt"));
    const QString user = dir.filePath(QStringLiteral("home/.local/opt"));
    QDir().mkpath(dir.filePath(QStringLiteral("home/.local")));
    const auto system = AppMover::FileOps::system();
    ops.isWritable = [system, readOnly](const QString &path) { return path != readOnly && system.isWritable(path); };

    const auto installed = AppMover::install(source, {readOnly, missingParent, user}, ops, recordingDiscard());
    EXPECT_EQ(installed.path, QDir(user).filePath(QStringLiteral("Quorvanta")));
    EXPECT_FALSE(QFileInfo::exists(missingParent));
    const auto skipped = log.flushed();
    const auto it = std::find_if(skipped.begin(), skipped.end(),
                                 [](const Log::Entry &e) { return e.event == QStringLiteral("move.folder_skipped"); });
    ASSERT_NE(it, skipped.end());
    EXPECT_EQ(it->fields->value(QStringLiteral("reason")), QStringLiteral("create_failed"));

    ops.isWritable = [](const QString &) { return false; };
    EXPECT_THROW(AppMover::install(source, {readOnly, user}, ops, recordingDiscard()), AppMover::MoveError);
}

TEST(AppMoverOrigin, ClearsTheDownloadOriginOfEveryFile)
{
    TempDir dir;
    const QString bundle = makeBundle(dir, QStringLiteral("Quorvanta"), "1");
    const QByteArray exe = QFile::encodeName(AppMover::executablePath(bundle));
    const QByteArray url = "https://example.com/Quorvanta.tar.gz";
    if (::setxattr(exe.constData(), "user.xdg.origin.url", url.constData(), url.size(), 0) != 0)
        GTEST_SKIP() << "this file system holds no user attributes";
    ::setxattr(QFile::encodeName(bundle).constData(), "user.xdg.referrer.url", url.constData(), url.size(), 0);

    EXPECT_EQ(AppMover::clearDownloadOrigin(bundle), 0);
    char buffer[256];
    EXPECT_LT(::getxattr(exe.constData(), "user.xdg.origin.url", buffer, sizeof buffer), 0);
    EXPECT_LT(::getxattr(QFile::encodeName(bundle).constData(), "user.xdg.referrer.url", buffer, sizeof buffer), 0);
}

// The move of a whole run: the install, the log, the desktop entry and the relaunch.
class AppMoverMove : public AppMoverInstall {
protected:
    QString program;
    QStringList arguments;
    QStringList revealed;
    int quits = 0;
    bool startWorks = true;
    QString entryFile = dir.filePath(QStringLiteral("applications/com.tarvel.quorvanta.desktop"));

    AppMover::Relaunch relaunch()
    {
        AppMover::Relaunch r;
        r.start = [this](const QString &p, const QStringList &a, QString *error) {
            program = p;
            arguments = a;
            if (!startWorks)
                *error = QStringLiteral("no shell");
            return startWorks;
        };
        r.reveal = [this](const QString &path) { revealed.append(path); };
        r.quit = [this] { ++quits; };
        return r;
    }
    void move()
    {
        AppMover::moveAndRelaunch(source, {folder}, Location::diskImage, ops, recordingDiscard(), relaunch(), entryFile);
    }
};

TEST_F(AppMoverMove, RelaunchesTheNewCopyThroughTheShellWithItsPathAsOneArgument)
{
    folder = dir.filePath(QStringLiteral("opt with space"));
    destination = QDir(folder).filePath(QStringLiteral("Quorvanta"));
    QDir().mkpath(folder);
    CapturedLog log;
    move();

    EXPECT_EQ(program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\""),
                                      AppMover::executablePath(destination)}));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(QFile(entryFile).exists());

    log.flushed();
    const auto entries = log.withEvent(QStringLiteral("move.done"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value(QStringLiteral("location")), QStringLiteral("disk_image"));
    EXPECT_EQ(entries[0].fields->value(QStringLiteral("folder")), QStringLiteral("user"));
    EXPECT_EQ(entries[0].fields->value(QStringLiteral("replaced")), QStringLiteral("false"));
    EXPECT_TRUE(entries[0].fields->contains(QStringLiteral("ms")));
    EXPECT_TRUE(entries[0].fields->value(QStringLiteral("op")).startsWith(QStringLiteral("move-")));
}

TEST_F(AppMoverMove, ARelaunchThatCannotStartRevealsTheNewCopyAndThrowsNothing)
{
    CapturedLog log;
    startWorks = false;
    EXPECT_NO_THROW(move());
    EXPECT_EQ(revealed, QStringList{destination});
    EXPECT_EQ(quits, 0);
    log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("move.relaunch_failed")).size(), 1u);
}

TEST_F(AppMoverMove, AFailedInstallIsLoggedAndThrownOn)
{
    CapturedLog log;
    ops.isWritable = [](const QString &) { return false; };
    EXPECT_THROW(move(), AppMover::MoveError);
    EXPECT_TRUE(program.isEmpty());
    log.flushed();
    const auto failed = log.withEvent(QStringLiteral("move.failed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    EXPECT_EQ(failed[0].msg, QStringLiteral("No install folder Quorvanta can write to."));
    EXPECT_EQ(failed[0].fields->value(QStringLiteral("location")), QStringLiteral("disk_image"));
}

TEST(AppMoverDesktopEntry, QuotesAnExecutablePathWithSpacesAndSpecialCharacters)
{
    EXPECT_EQ(AppMover::execArgument(QStringLiteral("/opt/Quorvanta/bin/quorvanta")),
              QStringLiteral("/opt/Quorvanta/bin/quorvanta"));
    EXPECT_EQ(AppMover::execArgument(QStringLiteral("/home/a b/x")), QStringLiteral("\"/home/a b/x\""));
    // $ and " escaped inside the quotes, then every backslash doubled for the entry file.
    EXPECT_EQ(AppMover::execArgument(QStringLiteral("/a$b\"c")), QStringLiteral("\"/a\\\\$b\\\\\"c\""));
    EXPECT_EQ(AppMover::execArgument(QStringLiteral("/100%")), QStringLiteral("/100%%"));
    // A line break stays inside the value instead of starting a key of its own.
    EXPECT_FALSE(AppMover::execArgument(QStringLiteral("/a\nHidden=true/x")).contains(QLatin1Char('\n')));
}

TEST(AppMoverDesktopEntry, TheMovedBundlesEntryIsValid)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("applications/com.tarvel.quorvanta.desktop"));
    AppMover::writeDesktopEntry(QStringLiteral("/home/ana/.local/opt/My \"Apps\"/Quorvanta"), file);
    QProcess process;
    process.start(validator, {file});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("error"))) << output.toStdString();
}

} // namespace
