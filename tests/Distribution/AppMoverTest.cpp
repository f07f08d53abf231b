// Where the running copy lives, and installing a bundle into an install folder.
#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include "UpdateTestRig.h"

#include "Distribution/AppMover.h"
#include "Distribution/LoginItem.h"
#include "Support/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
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
    // The arguments are the home, runtime and download folders; passing them in keeps the table
    // independent of the account that runs the tests.
    const auto places = AppMover::Places::of(QStringLiteral("/home/ana"), QStringLiteral("/run/user/1000"),
                                             QStringLiteral("/home/ana/Downloads"));
    const LocationCase cases[] = {
        {"/opt/Quorvanta", Location::installed},
        {"/home/ana/.local/opt/Quorvanta", Location::installed},
        {"/usr/lib/quorvanta", Location::installed},
        {"/media/ana/USB/Quorvanta", Location::diskImage},
        {"/run/media/ana/USB/Quorvanta", Location::diskImage},
        {"/mnt/share/Quorvanta", Location::diskImage},
        {"/tmp/Quorvanta", Location::translocated},
        {"/var/tmp/Quorvanta", Location::translocated},
        {"/run/user/1000/Quorvanta", Location::translocated},
        // The download folder is offered the move like a temporary folder.
        {"/home/ana/Downloads/Quorvanta", Location::translocated},
        // A temporary folder is decided before media, as a translocated copy was.
        {"/tmp/media/Quorvanta", Location::translocated},
        // Anywhere else in the home folder, the bundle runs and updates where it is.
        {"/home/ana/Apps/Quorvanta", Location::elsewhere},
        {"/home/ana/Quorvanta", Location::elsewhere},
        // A folder that only begins with the letters of an install folder.
        {"/optional/Quorvanta", Location::elsewhere},
        {"/home/ana/.local/optional/Quorvanta", Location::elsewhere},
        {"/home/ana/Downloadsx/Quorvanta", Location::elsewhere},
        {"/mediastore/Quorvanta", Location::elsewhere},
        // Another user's home folder.
        {"/home/bo/.local/opt/Quorvanta", Location::elsewhere},
        // Dots in a path are resolved before it is placed.
        {"/opt/../home/ana/Apps/Quorvanta", Location::elsewhere},
        {"/OPT/Quorvanta", Location::elsewhere},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppMover::location(QString::fromUtf8(c.path), places), c.expected) << c.path;

    // Without $XDG_RUNTIME_DIR nothing under /run/user counts as temporary.
    EXPECT_EQ(AppMover::location(QStringLiteral("/run/user/1000/Quorvanta"),
                                 AppMover::Places::of(QStringLiteral("/home/ana"), {}, {})),
              Location::elsewhere);
    // A home folder on a mounted disk is no removable medium; a download
    // folder that is the home folder itself makes nothing temporary.
    const auto mountedHome = AppMover::Places::of(QStringLiteral("/mnt/data/ana"), {}, QStringLiteral("/mnt/data/ana"));
    // The home folder lies below /mnt and is also the download folder, so either rule alone would
    // ask for a move. Being inside the home folder has to win over both, while /mnt/usb, outside
    // it, still counts as media.
    EXPECT_EQ(AppMover::location(QStringLiteral("/mnt/data/ana/Apps/Quorvanta"), mountedHome), Location::elsewhere);
    EXPECT_EQ(AppMover::location(QStringLiteral("/mnt/usb/Quorvanta"), mountedHome), Location::diskImage);
}

// A small file system of its own: a home reached through a link
// (home -> data/home), /opt -> var/opt, media, a temporary and a runtime
// folder, and a download folder; bundles are placed by the canonical path of
// their program, as /proc/self/exe gives it.
struct World {
    // Has to stay the first member, because the initializer of home and the constructor already
    // use it.
    TempDir dir;
    QString home = dir.filePath(QStringLiteral("home/ann"));
    AppMover::Places places;

    World()
    {
        // The real folders are made before the links, so that both links have a target from the
        // start. The mnt folder listed in mediaFolders is left out on purpose of this list: a
        // place need not exist to be named.
        for (const char *folder : {"data/home/ann/Downloads", "var/opt", "media/ann/USB", "tmp", "run/user/1000", "usr"})
            QDir().mkpath(dir.filePath(QString::fromUtf8(folder)));
        QFile::link(dir.filePath(QStringLiteral("data/home")), dir.filePath(QStringLiteral("home")));
        // The target is relative and is resolved from the folder that holds the link, so opt leads
        // to var/opt inside the TempDir and not to a folder of the machine.
        QFile::link(QStringLiteral("var/opt"), dir.filePath(QStringLiteral("opt")));
        // Filled by hand instead of through Places::of, so the machine's own /tmp, where a TempDir
        // may well lie, plays no part. The paths keep their links: home/ann here is data/home/ann
        // once resolved, so a comparison with a canonical program path works only if links are
        // resolved on this side too.
        places.home = home;
        places.installFolders = {dir.filePath(QStringLiteral("opt")), dir.filePath(QStringLiteral("usr")),
                                 home + QStringLiteral("/.local/opt")};
        places.temporaryFolders = {dir.filePath(QStringLiteral("tmp")), dir.filePath(QStringLiteral("run/user/1000")),
                                   home + QStringLiteral("/Downloads")};
        places.mediaFolders = {dir.filePath(QStringLiteral("media")), dir.filePath(QStringLiteral("mnt"))};
    }

    // The canonical path of the program of a bundle made at `relative`.
    QString bundleProgram(const QString &relative) const
    {
        // The files have to be written before the return line, since canonicalFilePath() gives an
        // empty string for a path that does not exist.
        dir.write(relative + QStringLiteral("/libexec/quorvanta"), "#!/bin/sh\nexit 0\n");
        dir.write(relative + QStringLiteral("/bin/quorvanta"), "#!/bin/sh\nexit 0\n");
        for (const char *program : {"/libexec/quorvanta", "/bin/quorvanta"})
            QFile::setPermissions(dir.filePath(relative + QString::fromUtf8(program)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dir.write(relative + QLatin1Char('/') + AppMover::markerName(), "bundle\n");
        return QFileInfo(dir.filePath(relative + QStringLiteral("/libexec/quorvanta"))).canonicalFilePath();
    }
};

// Places one bundle per case and feeds the result to the updater, the move and the login item, so
// that they cannot drift apart. For opt/Quorvanta the program path is
// var/opt/Quorvanta/libexec/quorvanta, which still has to come out as installed: no move, an
// updater with a controller, and a login item.
TEST(AppMoverLocation, OneRuleForNotificationsTheMoveTheUpdaterAndTheLoginItem)
{
    struct Case {
        const char *where;
        Location expected;
    };
    const Case cases[] = {
        {"home/ann/Downloads/Quorvanta", Location::translocated},
        {"home/ann/Apps/Quorvanta", Location::elsewhere},
        {"home/ann/Quorvanta", Location::elsewhere},
        {"media/ann/USB/Quorvanta", Location::diskImage},
        {"tmp/Quorvanta", Location::translocated},
        {"run/user/1000/Quorvanta", Location::translocated},
        // Reached through the linked home, and through /opt -> var/opt.
        {"home/ann/.local/opt/Quorvanta", Location::installed},
        {"opt/Quorvanta", Location::installed},
    };
    World world;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        const QString program = world.bundleProgram(QString::fromUtf8(c.where));
        const auto root = AppMover::bundleRoot(program);
        // Notifications and error reports: on for a bundle wherever it is.
        ASSERT_TRUE(root.has_value());
        // locate() starts from the program and finds the bundle itself, whereas the updater below
        // gets location(), which takes the bundle folder. The later checks therefore also show
        // that both ways give the same answer.
        const Location location = AppMover::locate(program, world.places);
        EXPECT_EQ(location, c.expected);

        // The updater runs where no move is needed; the move is offered elsewhere.
        UpdateRig rig;
        Updater::Dependencies deps = rig.deps();
        // The lambdas capture copies, so they do not depend on how long the loop's variables live.
        deps.executable = [program] { return program; };
        const auto places = world.places;
        deps.locate = [places](const QString &bundle) { return AppMover::location(bundle, places); };
        // Answers the feed name with an address and any other name with 32 bytes in base64, which
        // makes 44 characters. No name is left without a value, so a missing setting cannot be the
        // reason for an updater without a controller.
        deps.info = [](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("QVUpdateFeedURL"))
                return QStringLiteral("https://updates.example.com/feed.json");
            return QString::fromLatin1(QByteArray(32, 'k').toBase64());
        };
        deps.makeEngine = [](UpdateEngine::Config config) { return std::make_shared<UpdateEngine>(std::move(config)); };
        TestUpdater updater(deps);
        updater.start();
        EXPECT_EQ(AppMover::needsMove(location), c.expected == Location::translocated || c.expected == Location::diskImage);
        // The two checks are opposites: a copy that needs a move gets no controller and reports
        // notInstalled, and a copy that needs none gets a controller. Location::elsewhere belongs
        // to the second group although it is not an install folder.
        EXPECT_EQ(updater.hasController(), !AppMover::needsMove(location));
        EXPECT_EQ(updater.status().kind == Updater::Status::Kind::notInstalled, AppMover::needsMove(location));

        // The login item is set up only where the app is installed.
        UserDefaults defaults(rig.dir.filePath(QStringLiteral("login.ini")));
        // The status is fixed at notRegistered and the register step does nothing, so the location
        // alone separates the cases. Location::elsewhere runs and updates in place but does not
        // get the login item.
        const auto outcome = LoginItem::applyDefaultOnce(
            defaults, location, [] { return LoginItem::Status::notRegistered; }, [] {});
        EXPECT_EQ(outcome == LoginItem::Outcome::enabled, c.expected == Location::installed);
    }
    // A build tree's program is no bundle: no notifications, nothing to move.
    world.dir.write(QStringLiteral("src/build/quorvanta"), "");
    // The file exists but has neither a marker nor a bin/ or libexec/ folder around it, so there
    // is no bundle root to place.
    const QString built = world.dir.filePath(QStringLiteral("src/build/quorvanta"));
    EXPECT_FALSE(AppMover::bundleRoot(built).has_value());
    EXPECT_EQ(AppMover::locate(built, world.places), Location::elsewhere);
}

// The raw values end up in the location field of the move.done and move.failed log entries, so
// changing a string changes what those entries say. An unknown string such as "Installed" gives an
// empty optional and not some default location.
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
    // Without the marker the folder has the same layout but bundleRoot() does not accept it, which
    // is how a build tree is imitated.
    if (marker)
        dir.write(relative + QLatin1Char('/') + AppMover::markerName(), "bundle\n");
    // The path is returned as joined, with links unresolved, unlike the one from
    // World::bundleProgram().
    return dir.filePath(relative);
}

QByteArray versionIn(const QString &bundle)
{
    // A missing or unreadable file gives an empty array, so comparing it with "new" or "old" fails
    // as a normal expectation.
    QFile file(QDir(bundle).filePath(QStringLiteral("share/version")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AppMoverLocation, OnlyABundleWithItsMarkerIsPlacedByItsFolder)
{
    TempDir dir;
    const QString bundle = makeBundle(dir, QStringLiteral("Quorvanta"), "1");
    // Differs from the bundle above in the marker and the folder name only, so a refusal further
    // down can be put down to the marker.
    const QString bare = makeBundle(dir, QStringLiteral("build"), "1", false);
    const QString exe = AppMover::executablePath(bundle);
    const auto places = AppMover::Places::of(QStringLiteral("/home/ana"), {}, {});

    EXPECT_EQ(AppMover::bundleRoot(exe), QDir::cleanPath(bundle));
    // The program behind the launcher is found in libexec/.
    EXPECT_EQ(AppMover::bundleRoot(bundle + QStringLiteral("/libexec/quorvanta")), QDir::cleanPath(bundle));
    EXPECT_FALSE(AppMover::bundleRoot(AppMover::executablePath(bare)).has_value());
    // The marker is present here, but lib/ is not a folder that programs are started from, so the
    // marker alone is not enough either.
    EXPECT_FALSE(AppMover::bundleRoot(bundle + QStringLiteral("/lib/quorvanta")).has_value());
    EXPECT_EQ(AppMover::locate(AppMover::executablePath(bare), places), Location::elsewhere);
    // A program without a bundle root can still count as installed when it lies under an install
    // folder, here /usr. The bare build above gives elsewhere instead, even where the TempDir
    // itself lies under /tmp.
    EXPECT_EQ(AppMover::locate(QStringLiteral("/usr/bin/quorvanta"), places), Location::installed);
}

// Folders to install into, a source bundle, and a record of what was discarded.
class AppMoverInstall : public ::testing::Test {
protected:
    // The initializers below build on each other from top to bottom: dir comes first, and making
    // source already writes a bundle into it.
    TempDir dir;
    QString source = makeBundle(dir, QStringLiteral("media/Quorvanta"), "new");
    QString folder = dir.filePath(QStringLiteral("opt"));
    QString destination = dir.filePath(QStringLiteral("opt/Quorvanta"));
    // Has to match the name that the install gives its unfinished copy. If that name changed, the
    // checks that nothing is left at this path would pass without testing anything.
    QString staging = dir.filePath(QStringLiteral("opt/.Quorvanta.partial"));
    QStringList discarded;
    // What the destination held when the older copy was discarded.
    QByteArray versionAtDiscard;
    // Starts as the real file operations; a test replaces single members to make one step fail
    // while the others still work on disk.
    AppMover::FileOps ops = AppMover::FileOps::system();

    void SetUp() override { QDir().mkpath(folder); }

    // Reads the destination before removing the path, so versionAtDiscard shows whether the new
    // copy was already in place at that moment. The removal is real, so later checks for leftovers
    // see the folder as it is after a discard.
    AppMover::Discard recordingDiscard()
    {
        return [this](const QString &path) {
            discarded.append(path);
            versionAtDiscard = versionIn(destination);
            QDir(path).removeRecursively();
        };
    }
    // Reads ops and folder at the time of the call, so a test can change them between two
    // installs.
    AppMover::Installed install() { return AppMover::install(source, {folder}, ops, recordingDiscard()); }
};

TEST_F(AppMoverInstall, InstallsIntoAFreePlaceWithoutReplacing)
{
    const auto installed = install();
    // The flag is false because nothing stood at the destination; the path is the install folder
    // plus the name of the source folder.
    EXPECT_EQ(installed, (AppMover::Installed{destination, false}));
    EXPECT_EQ(versionIn(destination), "new");
    EXPECT_TRUE(QFileInfo(AppMover::executablePath(destination)).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(discarded.isEmpty());
    // The source stays where it was.
    EXPECT_EQ(versionIn(source), "new");
}

int modeOf(const QString &path)
{
    // Zeroed first, so a failed lstat gives mode 0, which matches none of the expected modes.
    // lstat looks at a link itself, and the mask 07777 keeps the setuid, setgid and sticky bits,
    // so a leftover one shows up in the comparison.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return static_cast<int>(info.st_mode & 07777);
}

// The result depends on whether a file is executable, not on its exact mode. 0666 has no execute
// bit and becomes 0644; 06777 loses setuid, setgid and the write bits for others and becomes 0755;
// the launcher, made with 0700, is widened to 0755.
TEST_F(AppMoverInstall, GivesTheCopyTheModesOfAnUnpackedUpdate)
{
    // An archive tool kept whatever modes the bundle came with.
    dir.write(QStringLiteral("media/Quorvanta/share/open"), "x");
    dir.write(QStringLiteral("media/Quorvanta/lib/tool"), "x");
    ::chmod(QFile::encodeName(source + QStringLiteral("/share/open")).constData(), 0666);
    ::chmod(QFile::encodeName(source + QStringLiteral("/lib/tool")).constData(), 06777);
    ::chmod(QFile::encodeName(source + QStringLiteral("/share")).constData(), 0777);
    // The target is relative, so the copied link points at the copy's own share/open. It has to
    // arrive as a link and not as a second file.
    QFile::link(QStringLiteral("open"), source + QStringLiteral("/share/link"));
    install();
    EXPECT_EQ(modeOf(destination + QStringLiteral("/share/open")), 0644);
    EXPECT_EQ(modeOf(destination + QStringLiteral("/lib/tool")), 0755);
    EXPECT_EQ(modeOf(destination + QStringLiteral("/share")), 0755);
    EXPECT_EQ(modeOf(destination + QStringLiteral("/bin/quorvanta")), 0755);
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/share/link")).isSymLink());
}

TEST_F(AppMoverInstall, RemovesALeftoverStagingCopyFirst)
{
    // A file that the new bundle does not have: if the copy were merged into the old staging
    // folder, stale would end up in the installed bundle.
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
    // Asserted before the next check, because versionAtDiscard means something only if the discard
    // ran, and it has to have run once.
    ASSERT_EQ(discarded.size(), 1);
    EXPECT_EQ(versionAtDiscard, "new");
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST_F(AppMoverInstall, AFailedFinalMoveKeepsTheOlderCopyAndLeavesNoStagingCopy)
{
    makeBundle(dir, QStringLiteral("opt/Quorvanta"), "old");
    // EIO stands for a real failure of the swap, so the install ends. EINVAL, used in the next
    // test, is what Linux reports when a file system cannot swap two names, and there the install
    // goes on with plain renames.
    ops.exchange = [](const QString &, const QString &) { throw FileError(EIO); };
    // Written out instead of using EXPECT_THROW so that the error code can be checked: the caller
    // has to see the original EIO and not an error from the cleanup.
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
    // A separate copy of the real operations. The replacement for ops.rename calls this one;
    // calling ops.rename from inside it would call itself without end.
    const auto system = AppMover::FileOps::system();

    // The final move fails: the older copy is back and nothing is left beside it.
    ops.rename = [system, this](const QString &from, const QString &to) {
        // Only the rename that starts at the staging copy fails. Setting the older copy aside and
        // putting it back start from other paths and reach the real rename, so the way back can be
        // tested.
        if (from == staging)
            throw FileError(EXDEV);
        system.rename(from, to);
    };
    EXPECT_THROW(install(), FileError);
    EXPECT_EQ(versionIn(destination), "old");
    // Hidden entries are listed too, so a forgotten staging copy or an older copy still set aside
    // under a dot name would appear next to Quorvanta.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Quorvanta")});

    // It succeeds: the new copy is in place before the older one is discarded.
    ops.rename = system.rename;
    // The swap still throws EINVAL here, so this second install also goes through the renames,
    // this time with each of them working.
    EXPECT_TRUE(install().replaced);
    EXPECT_EQ(versionIn(destination), "new");
    EXPECT_EQ(versionAtDiscard, "new");
}

TEST_F(AppMoverInstall, AFailedCopyEndsTheInstallBeforeTouchingTheOlderCopy)
{
    makeBundle(dir, QStringLiteral("opt/Quorvanta"), "old");
    // The copy goes to the staging path first, so running out of space at this point must leave
    // the destination as it was.
    ops.copyTree = [](const QString &, const QString &) { throw FileError(ENOSPC); };
    EXPECT_THROW(install(), FileError);
    EXPECT_EQ(versionIn(destination), "old");
}

TEST_F(AppMoverInstall, SkipsFoldersItCannotCreateOrWriteAndCreatesAMissingOne)
{
    CapturedLog log;
    const QString readOnly = dir.filePath(QStringLiteral("system"));
    QDir().mkpath(readOnly);
    // Two levels are missing here, while home/.local exists for the folder below. The install
    // creates the last folder of a path but not its parents, so this one is skipped and the other
    // one is created and used.
    const QString missingParent = dir.filePath(QStringLiteral("no/such/opt"));
    const QString user = dir.filePath(QStringLiteral("home/.local/opt"));
    QDir().mkpath(dir.filePath(QStringLiteral("home/.local")));
    const auto system = AppMover::FileOps::system();
    // Refuses the one path by name instead of by file mode, because a test run as root could write
    // to it whatever its mode.
    ops.isWritable = [system, readOnly](const QString &path) { return path != readOnly && system.isWritable(path); };

    const auto installed = AppMover::install(source, {readOnly, missingParent, user}, ops, recordingDiscard());
    EXPECT_EQ(installed.path, QDir(user).filePath(QStringLiteral("Quorvanta")));
    EXPECT_FALSE(QFileInfo::exists(missingParent));
    const auto skipped = log.flushed();
    // Finds the first entry of this event. It has to carry create_failed although the read-only
    // folder comes earlier in the list, so the check also fails if that folder starts to log the
    // same event with another reason.
    const auto it = std::find_if(skipped.begin(), skipped.end(),
                                 [](const Log::Entry &e) { return e.event == QStringLiteral("move.folder_skipped"); });
    ASSERT_NE(it, skipped.end());
    EXPECT_EQ(it->fields->value(QStringLiteral("reason")), QStringLiteral("create_failed"));

    // With no folder left to try, the install throws MoveError, not the FileError of a failed file
    // operation.
    ops.isWritable = [](const QString &) { return false; };
    EXPECT_THROW(AppMover::install(source, {readOnly, user}, ops, recordingDiscard()), AppMover::MoveError);
}

// A folder every user may write, without the sticky bit, is passed over:
// another user could put their own program in the copy's place before it
// starts. With the sticky bit they cannot touch what they do not own.
TEST_F(AppMoverInstall, PassesOverAFolderOtherUsersMayWriteWithoutTheStickyBit)
{
    const QString open = dir.filePath(QStringLiteral("open"));
    const QString user = dir.filePath(QStringLiteral("home/.local/opt"));
    QDir().mkpath(open);
    QDir().mkpath(user);
    // Set with chmod because the mode that mkpath() gives is cut down by the umask, which does not
    // apply to chmod.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    EXPECT_EQ(AppMover::install(source, {open, user}, ops, recordingDiscard()).path,
              QDir(user).filePath(QStringLiteral("Quorvanta")));
    // The folder was refused before anything was written: even a hidden staging copy would make
    // this fail.
    EXPECT_TRUE(QDir(open).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // The same folder with the sticky bit added is accepted, and because it comes first in the
    // list it is used ahead of the user folder.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 01777), 0);
    EXPECT_EQ(AppMover::install(source, {open, user}, ops, recordingDiscard()).path,
              QDir(open).filePath(QStringLiteral("Quorvanta")));
}

TEST(AppMoverOrigin, ClearsTheDownloadOriginOfEveryFile)
{
    TempDir dir;
    const QString bundle = makeBundle(dir, QStringLiteral("Quorvanta"), "1");
    const QByteArray exe = QFile::encodeName(AppMover::executablePath(bundle));
    const QByteArray url = "https://example.com/Quorvanta.tar.gz";
    // Attributes of the user namespace depend on the file system, so a refusal here skips the test
    // instead of failing it.
    if (::setxattr(exe.constData(), "user.xdg.origin.url", url.constData(), url.size(), 0) != 0)
        GTEST_SKIP() << "this file system holds no user attributes";
    ::setxattr(QFile::encodeName(bundle).constData(), "user.xdg.referrer.url", url.constData(), url.size(), 0);

    // One attribute sits on a file and the other on the bundle folder itself, so clearing has to
    // cover the root as well as its contents.
    EXPECT_EQ(AppMover::clearDownloadOrigin(bundle), 0);
    char buffer[256];
    // A negative result means that the attribute is gone. The 36 bytes of the address fit easily
    // in the buffer, so it cannot come from a buffer that is too small.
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
    // Inside the TempDir, so the tests do not write to the applications folder of the account that
    // runs them.
    QString entryFile = dir.filePath(QStringLiteral("applications/com.tarvel.quorvanta.desktop"));

    // Records what would be started, shown or quit without doing it. The lambdas hold this, so the
    // result must not outlive the fixture.
    AppMover::Relaunch relaunch()
    {
        AppMover::Relaunch r;
        r.start = [this](const QString &p, const QStringList &a, QString *error) {
            program = p;
            arguments = a;
            // The error text is set only on failure, together with the false return that
            // startWorks stands for.
            if (!startWorks)
                *error = QStringLiteral("no shell");
            return startWorks;
        };
        r.reveal = [this](const QString &path) { revealed.append(path); };
        r.quit = [this] { ++quits; };
        return r;
    }
    // The location is fixed to diskImage whatever the source path is, which is why the log checks
    // below expect disk_image.
    void move()
    {
        AppMover::moveAndRelaunch(source, {folder}, Location::diskImage, ops, recordingDiscard(), relaunch(), entryFile);
    }
};

TEST_F(AppMoverMove, RelaunchesTheNewCopyThroughTheShellWithItsPathAsOneArgument)
{
    folder = dir.filePath(QStringLiteral("opt with space"));
    destination = QDir(folder).filePath(QStringLiteral("Quorvanta"));
    // SetUp made the earlier folder, so the new one has to be made here. Changing folder without
    // destination would leave the expected paths pointing at the old place.
    QDir().mkpath(folder);
    CapturedLog log;
    move();

    EXPECT_EQ(program, QStringLiteral("/bin/sh"));
    // The first argument after the command string of sh -c becomes $0. The path therefore reaches
    // the shell as data, and the quotes around $0 keep "opt with space" in one piece; pasted into
    // the command text it would be split at the spaces.
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\""),
                                      AppMover::executablePath(destination)}));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(QFile(entryFile).exists());

    log.flushed();
    const auto entries = log.withEvent(QStringLiteral("move.done"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value(QStringLiteral("location")), QStringLiteral("disk_image"));
    // The field holds a kind of folder and not its path, so the entry does not show where on the
    // disk the copy went.
    EXPECT_EQ(entries[0].fields->value(QStringLiteral("folder")), QStringLiteral("user"));
    EXPECT_EQ(entries[0].fields->value(QStringLiteral("replaced")), QStringLiteral("false"));
    // The duration differs from run to run, so only its presence is checked, and of op only the
    // prefix.
    EXPECT_TRUE(entries[0].fields->contains(QStringLiteral("ms")));
    EXPECT_TRUE(entries[0].fields->value(QStringLiteral("op")).startsWith(QStringLiteral("move-")));
}

TEST_F(AppMoverMove, ARelaunchThatCannotStartRevealsTheNewCopyAndThrowsNothing)
{
    CapturedLog log;
    startWorks = false;
    // By this time the install is done, so a failed start is not a failed move: the new copy
    // stays, it is shown to the user, and quit is not called, which leaves the running copy open.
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
    // start was not called: the error left moveAndRelaunch() before the relaunch.
    EXPECT_TRUE(program.isEmpty());
    log.flushed();
    const auto failed = log.withEvent(QStringLiteral("move.failed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    // The text is compared word for word, so a new wording of the error has to be made here too.
    EXPECT_EQ(failed[0].msg, QStringLiteral("No install folder Quorvanta can write to."));
    EXPECT_EQ(failed[0].fields->value(QStringLiteral("location")), QStringLiteral("disk_image"));
}

// Quotes are added only where a character needs them. For /a$b"c the first step gives "/a\$b\"c"
// and the second doubles both backslashes, giving "/a\\$b\\"c". A reader of the entry undoes the
// two steps in reverse order.
TEST(AppMoverDesktopEntry, QuotesAnExecutablePathWithSpacesAndSpecialCharacters)
{
    EXPECT_EQ(AppMover::execArgument(QStringLiteral("/opt/Quorvanta/bin/quorvanta")),
              QStringLiteral("/opt/Quorvanta/bin/quorvanta"));
    EXPECT_EQ(AppMover::execArgument(QStringLiteral("/home/a b/x")), QStringLiteral("\"/home/a b/x\""));
    // $ and " escaped inside the quotes, then every backslash doubled for the entry file.
    EXPECT_EQ(AppMover::execArgument(QStringLiteral("/a$b\"c")), QStringLiteral("\"/a\\\\$b\\\\\"c\""));
    // A percent sign starts a field code in an Exec line, so it is doubled to stand for itself; it
    // needs no quotes.
    EXPECT_EQ(AppMover::execArgument(QStringLiteral("/100%")), QStringLiteral("/100%%"));
    // A line break stays inside the value instead of starting a key of its own.
    EXPECT_FALSE(AppMover::execArgument(QStringLiteral("/a\nHidden=true/x")).contains(QLatin1Char('\n')));
}

TEST(AppMoverDesktopEntry, EntriesReplaceALinkAtTheirPathInsteadOfWritingThroughIt)
{
    TempDir dir;
    const QString bundle = QStringLiteral("/opt/Quorvanta");
    const QString menuEntry = dir.filePath(QStringLiteral("applications/com.tarvel.quorvanta.desktop"));
    const QString autostart = dir.filePath(QStringLiteral("autostart/com.tarvel.quorvanta.desktop"));
    // Two separate pieces of code write entries, one for the menu and one for autostart, and both
    // have to keep the same rule.
    const std::pair<QString, std::function<void()>> writers[] = {
        {menuEntry, [&] { AppMover::writeDesktopEntry(bundle, menuEntry); }},
        {autostart, [&] { LoginItem(autostart, AppMover::executablePath(bundle)).registerItem(); }},
    };
    for (const auto &[path, write] : writers) {
        SCOPED_TRACE(path.toStdString());
        // Named after the parent folder, so the two rounds get applications-victim and
        // autostart-victim and cannot hide each other's result.
        const QString victim = dir.filePath(QFileInfo(path).dir().dirName() + QStringLiteral("-victim"));
        dir.write(QFileInfo(victim).fileName(), "untouched");
        QDir().mkpath(QFileInfo(path).path());
        // The link has to exist before the write. Asserted, because without it the checks below
        // would pass on an ordinary new file.
        ASSERT_TRUE(QFile::link(victim, path));
        write();
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(dir.read(QFileInfo(victim).fileName()), QByteArray("untouched"));
        // The line break at the end pins the whole value, so a path that merely begins this way
        // would not match.
        EXPECT_TRUE(dir.read(QDir(dir.path()).relativeFilePath(path)).contains("TryExec=/opt/Quorvanta/bin/quorvanta\n"));
    }
    // Docks match the app's windows to the entry; the desktop lets its notifications be set.
    const QString entry = AppMover::desktopEntry(bundle);
    // The line breaks on both sides make this match a complete line and not part of a longer key
    // or value.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nStartupWMClass=Quorvanta\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nX-GNOME-UsesNotifications=true\n")));
}

TEST(AppMoverDesktopEntry, TheMovedBundlesEntryIsValid)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("applications/com.tarvel.quorvanta.desktop"));
    // The path has both a space and double quotes, so it goes through the quoting and both steps
    // of escaping.
    AppMover::writeDesktopEntry(QStringLiteral("/home/ana/.local/opt/My \"Apps\"/Quorvanta"), file);
    QProcess process;
    process.start(validator, {file});
    // Asserted because the exit code means nothing while the process is still running or if it
    // never started.
    ASSERT_TRUE(process.waitForFinished(30000));
    // Both channels are joined, so a complaint is found and shown whichever one it was written to.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("error"))) << output.toStdString();
}

} // namespace
