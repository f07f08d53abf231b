/*
 * Checks on the real file system where PrivateIconFolder puts images, and how TrayColors turns a
 * list of numbers into a colour. The folder tests pass it candidate base folders in order and look
 * at the result through modeOf, for permission bits, and snapshot, for a folder's whole content.
 * One writes into a plain base and then starts a second run over it. The other spoils the first
 * base in several ways, writes an image and compares the user's own files before and after.
 */
#include "Platform/PrivateIconFolder.h"
#include "Platform/TrayColors.h"

#include "testkit/TempDir.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace QuorvantaTest;

namespace {

const QByteArray png("\x89PNG fake image");

// Every path under a folder with its content (links by their target), to see that nothing changed.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // A map compares by key and content, so a file added, removed, rewritten or turned into a link
    // makes two snapshots differ.
    QMap<QString, QByteArray> seen;
    // Hidden is needed for .bashrc, the file the links point at, and System for links whose target
    // is gone. Links to folders are listed but not entered, as FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : QByteArray();
        // Folders stay in the map with empty content, so a new empty folder shows too.
        if (!info.isSymLink() && info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                content = file.readAll();
        }
        seen.insert(path, content);
    }
    return seen;
}

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a path that does not exist gives mode 0 and fails the comparison with 0700
    // or 0600. lstat looks at a link itself, not at what it points to.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Keeps the set-id and sticky bits beside the permissions and drops the file type: a sticky
    // shared folder gives 01777, not 0777.
    return info.st_mode & 07777;
}

TEST(PrivateIconFolder, WritesEachImageIntoANewFolderOfItsOwnInsideAPrivateFolder)
{
    TempDir base;
    PrivateIconFolder folder({base.path()});
    ASSERT_TRUE(folder.isUsable());
    EXPECT_EQ(folder.path(), base.filePath("quorvanta-icons"));
    EXPECT_EQ(modeOf(folder.path()), 0700u);

    // The same name and image go in twice, yet each write must return a folder of its own.
    const QString first = folder.write("quorvanta-sunset-2e3436", png);
    const QString second = folder.write("quorvanta-sunset-2e3436", png);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second) << "a host that listed the first folder would not look again";
    EXPECT_EQ(QFileInfo(first).path(), folder.path());
    QFile file(first + "/quorvanta-sunset-2e3436.png");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    EXPECT_EQ(modeOf(file.fileName()), 0600u);
    EXPECT_EQ(modeOf(first), 0700u);
    // The name ending in .part must be gone once write has returned.
    EXPECT_FALSE(QFileInfo::exists(first + "/quorvanta-sunset-2e3436.png.part"));

    // Names are plain file names.
    for (const char *name : {"../escape", "a/b", "", ".hidden", "x\ny"})
        EXPECT_TRUE(folder.write(QString::fromUtf8(name), png).isEmpty()) << name;

    // A new run removes what the runs before it wrote.
    PrivateIconFolder next({base.path()});
    // Constructing the second folder over the same base is enough to remove the first one's
    // output; no write is needed.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QDir(next.path()).isEmpty());
}

// Another local user prepares the places the tray's images go to, as they
// could where the images went to a shared temporary folder: no file outside
// the private folder changes, and nothing is written into a folder that is
// not the user's alone.
TEST(PrivateIconFolder, NothingAnotherUserPreparedIsWrittenThrough)
{
    const bool root = ::geteuid() == 0;
    struct Attack {
        const char *name;
        bool needsRoot; // making a file of another user's
        // Prepares the base folder; the victim folder holds the user's own files.
        std::function<void(const QString &base, const QString &victim)> prepare;
        // Whether the folder is expected under the base itself or, when false, under the fallback.
        bool baseUsable;
    };
    const std::vector<Attack> attacks{
        {"the private folder's name is a link to the user's files", false,
         [](const QString &base, const QString &victim) {
             QFile::link(victim, base + "/quorvanta-icons");
         },
         false},
        {"the private folder's name is a link to a file", false,
         [](const QString &base, const QString &victim) {
             QFile::link(victim + "/.bashrc", base + "/quorvanta-icons");
         },
         false},
        {"the base is a shared folder others may write into", false,
         [](const QString &base, const QString &) { ::chmod(QFile::encodeName(base).constData(), 01777); }, false},
        {"a pre-made private folder of another user's", true,
         [](const QString &base, const QString &victim) {
             const QString made = base + "/quorvanta-icons";
             QDir().mkdir(made);
             ::chmod(QFile::encodeName(made).constData(), 0777);
             // The link sits at the very name an image could take, so a write that followed it
             // would change .bashrc.
             QFile::link(victim + "/.bashrc", made + "/quorvanta-sunset.png");
             // Run as root only (needsRoot), where giving them away succeeds.
             [[maybe_unused]] const int linkGiven =
                 ::lchown(QFile::encodeName(made + "/quorvanta-sunset.png").constData(), 65534, 65534);
             [[maybe_unused]] const int folderGiven = ::chown(QFile::encodeName(made).constData(), 65534, 65534);
         },
         false},
        {"a folder of the user's that was left open, with links at each name", false,
         [](const QString &base, const QString &victim) {
             const QString made = base + "/quorvanta-icons";
             QDir().mkdir(made);
             ::chmod(QFile::encodeName(made).constData(), 0777);
             // Covers the image, its .part name and two possible folder names, so that a write
             // meeting any of these links would show in the victim's snapshot.
             for (const QString &name : {QStringLiteral("quorvanta-sunset.png"), QStringLiteral("quorvanta-sunset.png.part"),
                                         QStringLiteral("quorvanta-sunset"), QStringLiteral("quorvanta-sunset-1")})
                 QFile::link(victim + "/.bashrc", made + "/" + name);
         },
         true},
    };
    for (const Attack &attack : attacks) {
        if (attack.needsRoot && !root)
            continue; // only root can make a file of another user's
        // A fresh home for each case keeps one preparation from reaching the next.
        TempDir home;
        const QString base = home.filePath("runtime");
        const QString victim = home.filePath("home");
        const QString fallback = home.filePath("cache");
        // The mode is set by chmod as mkdir's depends on the umask; base and fallback both start
        // out private, so only prepare decides which one is used.
        for (const QString &made : {base, victim, fallback}) {
            QDir().mkdir(made);
            ::chmod(QFile::encodeName(made).constData(), 0700);
        }
        QFile rc(victim + "/.bashrc");
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("export PATH\n");
        rc.close();
        attack.prepare(base, victim);
        // Taken after prepare, so that the comparison sees just what PrivateIconFolder does.
        const auto before = snapshot(victim);

        PrivateIconFolder folder({base, fallback});
        ASSERT_TRUE(folder.isUsable()) << attack.name;
        EXPECT_EQ(folder.path(), (attack.baseUsable ? base : fallback) + "/quorvanta-icons") << attack.name;
        const QString written = folder.write("quorvanta-sunset", png);
        ASSERT_FALSE(written.isEmpty()) << attack.name;
        EXPECT_TRUE(written.startsWith(folder.path() + "/")) << attack.name;
        EXPECT_FALSE(QFileInfo(written).isSymLink()) << attack.name;
        // In the last case the folder was left at 0777, so using it must also have tightened it to
        // 0700.
        EXPECT_EQ(modeOf(folder.path()), 0700u) << attack.name;
        EXPECT_EQ(snapshot(victim), before) << attack.name;

        // Without any usable folder, nothing is written at all.
        PrivateIconFolder none({victim + "/.bashrc", "relative/path"});
        // Neither candidate can serve: one is a regular file, the other is not an absolute path.
        EXPECT_FALSE(none.isUsable());
        EXPECT_TRUE(none.write("quorvanta-sunset", png).isEmpty());
        EXPECT_EQ(snapshot(victim), before) << attack.name;
    }
}

// Each colour is three 16-bit numbers, so the first three of the twelve are the foreground. 11822
// is 0x2e2e, which comes down to 0x2e in 8 bits.
TEST(TrayColors, TheForegroundIsTheFirstOfTheFourColours)
{
    // MATE's light and dark Adwaita panels, as they publish them.
    EXPECT_EQ(TrayColors::foreground({11822, 13364, 13878, 52428, 0, 0, 62965, 31097, 0, 13107, 53713, 31354}),
              QColor(0x2e, 0x34, 0x36));
    // 61166 is 0xeeee and 60652 is 0xecec, giving ee, ee, ec.
    EXPECT_EQ(TrayColors::foreground({61166, 61166, 60652, 52428, 0, 0, 62965, 31097, 0, 9766, 43947, 25186}),
              QColor(0xee, 0xee, 0xec));
    EXPECT_EQ(TrayColors::foreground({0xffffffff, 0, 0}), QColor(255, 0, 0)) << "out of range is full";
    // Fewer than three numbers cannot make a colour, so there is no result rather than black.
    EXPECT_FALSE(TrayColors::foreground({1, 2}));
    EXPECT_FALSE(TrayColors::foreground({}));
}

} // namespace
