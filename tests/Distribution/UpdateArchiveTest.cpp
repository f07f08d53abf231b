// Unpacking update archives: links are judged by where the kernel takes them
// inside the bundle, one entry per path, modes are the unpacker's own, and
// the folder the bundle sits in may be reached through a link.
#include "testkit/FakeUpdateServer.h"
#include "testkit/TempDir.h"

#include "Distribution/UpdateArchive.h"
#include "Distribution/UpdateError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace UpdateArchiveTestCases {

using namespace QuorvantaTest;
using Entry = FakeUpdateServer::Entry;

namespace {

Entry file(const QString &path, int mode = 0644, const QByteArray &content = "x")
{
    return {path, content, Entry::Type::file, mode, {}};
}
Entry symlink(const QString &path, const QString &target, int mode = 0777)
{
    return {path, {}, Entry::Type::symlink, mode, target};
}
Entry hardlink(const QString &path, const QString &target)
{
    return {path, {}, Entry::Type::hardlink, 0644, target};
}
Entry folder(const QString &path)
{
    return {path, {}, Entry::Type::folder, 0755, {}};
}

// Every path below `root`, links not followed.
QStringList tree(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

// What a user of the unpacked tree would meet: links that the kernel takes
// outside `bundle`, and files with set-id or others-write bits.
QStringList faults(const QString &unpacked, const QString &bundle)
{
    QStringList out;
    const QString inside = QFileInfo(bundle).canonicalFilePath() + QLatin1Char('/');
    for (const QString &path : tree(unpacked)) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            const QString resolved = QFileInfo(path).canonicalFilePath();
            if (resolved.isEmpty() || !(resolved + QLatin1Char('/')).startsWith(inside))
                out << path + QStringLiteral(" -> ") + resolved;
        } else if (info.st_mode & (S_ISUID | S_ISGID | S_IWOTH)) {
            out << path + QStringLiteral(" mode ") + QString::number(info.st_mode & 07777, 8);
        }
    }
    return out;
}

int modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return static_cast<int>(info.st_mode & 07777);
}

struct Unsafe {
    const char *name;
    QList<Entry> entries;
};

TEST(UpdateArchive, RefusesLinksTheKernelTakesOutOfTheBundleAndPathsWrittenTwice)
{
    const QString q = QStringLiteral("Quorvanta/");
    const QList<Entry> bundle = FakeUpdateServer::bundleEntries(QStringLiteral("2.0"), 2);
    const Unsafe cases[] = {
        // Inside the unpack folder, but beside the bundle once it is installed.
        {"a link to the folder above the bundle", {symlink(q + QStringLiteral("share/up"), QStringLiteral("../.."))}},
        {"the top folder's parent", {symlink(q + QStringLiteral("up"), QStringLiteral(".."))}},
        // Each link alone stays inside; followed one after the other they leave.
        {"a chain through a link to the parent",
         {folder(q + QStringLiteral("d")), symlink(q + QStringLiteral("d/up"), QStringLiteral("..")),
          symlink(q + QStringLiteral("esc"), QStringLiteral("d/up/../../secret"))}},
        {"a link to '.' then its '..'",
         {symlink(q + QStringLiteral("c"), QStringLiteral(".")), symlink(q + QStringLiteral("e"), QStringLiteral("c/.."))}},
        // A second name of a link resolves from another folder.
        {"a hard link to a symbolic link",
         {folder(q + QStringLiteral("a")), folder(q + QStringLiteral("a/b")),
          symlink(q + QStringLiteral("a/b/l"), QStringLiteral("../..")), hardlink(q + QStringLiteral("h"), q + QStringLiteral("a/b/l"))}},
        {"a hard link to a folder", {hardlink(q + QStringLiteral("h"), q + QStringLiteral("share"))}},
        {"an absolute link", {symlink(q + QStringLiteral("share/abs"), QStringLiteral("/etc"))}},
        {"a link that loops", {symlink(q + QStringLiteral("x"), QStringLiteral("y")), symlink(q + QStringLiteral("y"), QStringLiteral("x"))}},
        {"a link to nothing", {symlink(q + QStringLiteral("x"), QStringLiteral("missing/../bin"))}},
        // The symbolic link's 07777 must not land on the file written first.
        {"a file, then a link of the same path",
         {file(q + QStringLiteral("share/tool"), 0755), symlink(q + QStringLiteral("share/tool"), QStringLiteral("../bin"), 07777)}},
        {"two files of one path", {file(q + QStringLiteral("share/a")), file(q + QStringLiteral("share/a"), 04777)}},
        {"a file below a link",
         {symlink(q + QStringLiteral("share/lib"), QStringLiteral("../bin")), file(q + QStringLiteral("share/lib/extra"))}},
    };
    for (const Unsafe &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write(QStringLiteral("secret"), "outside");
        QDir().mkpath(dir.filePath(QStringLiteral("unpack")));
        const QString unpacked = dir.filePath(QStringLiteral("unpack"));
        try {
            UpdateArchive::unpack(FakeUpdateServer::archive(bundle + c.entries), unpacked);
            ADD_FAILURE() << "accepted; " << faults(unpacked, unpacked + QStringLiteral("/Quorvanta")).join(QLatin1String(", ")).toStdString();
        } catch (const UpdateError &error) {
            EXPECT_EQ(error.kind(), UpdateError::Kind::unsafeArchive);
        } catch (const std::exception &error) {
            ADD_FAILURE() << "refused as " << error.what();
        }
        // Nothing of a refused archive stays to be met later.
        EXPECT_EQ(tree(unpacked), QStringList());
        EXPECT_EQ(dir.read(QStringLiteral("secret")), QByteArray("outside"));
    }
}

TEST(UpdateArchive, WritesItsOwnModesAndKeepsLinksThatStayInside)
{
    TempDir dir;
    const QString q = QStringLiteral("Quorvanta/");
    QList<Entry> entries = FakeUpdateServer::bundleEntries(QStringLiteral("2.0"), 2);
    entries += {folder(q + QStringLiteral("lib")), file(q + QStringLiteral("lib/libx.so.1"), 06777),
                symlink(q + QStringLiteral("lib/libx.so"), QStringLiteral("libx.so.1")),
                symlink(q + QStringLiteral("lib/here"), QStringLiteral("../lib/./")),
                file(q + QStringLiteral("share/notes.txt"), 0666), hardlink(q + QStringLiteral("share/same.txt"), q + QStringLiteral("share/notes.txt")),
                // Folders made for a file before their own entry comes.
                file(q + QStringLiteral("late/inner/file"), 0600), folder(q + QStringLiteral("late"))};
    QDir().mkpath(dir.filePath(QStringLiteral("unpack")));
    const QString unpacked = dir.filePath(QStringLiteral("unpack"));
    UpdateArchive::unpack(FakeUpdateServer::archive(entries), unpacked);

    EXPECT_EQ(faults(unpacked, unpacked + QStringLiteral("/Quorvanta")), QStringList());
    EXPECT_EQ(dir.read(QStringLiteral("unpack/Quorvanta/lib/libx.so")), QByteArray("x"));
    EXPECT_EQ(modeOf(unpacked + QStringLiteral("/Quorvanta/lib/libx.so.1")), 0755);
    EXPECT_EQ(modeOf(unpacked + QStringLiteral("/Quorvanta/bin/quorvanta")), 0755);
    EXPECT_EQ(modeOf(unpacked + QStringLiteral("/Quorvanta/share/notes.txt")), 0644);
    EXPECT_EQ(modeOf(unpacked + QStringLiteral("/Quorvanta/late/inner/file")), 0644);
    EXPECT_EQ(modeOf(unpacked + QStringLiteral("/Quorvanta/late/inner")), 0755);
    EXPECT_EQ(modeOf(unpacked + QStringLiteral("/Quorvanta")), 0755);
    EXPECT_EQ(dir.read(QStringLiteral("unpack/Quorvanta/share/same.txt")), QByteArray("x"));
}

TEST(UpdateArchive, UnpacksBelowAFolderReachedThroughALink)
{
    // /home -> /data/home, /opt -> var/opt: the bundle's folder is reached through a link.
    TempDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("data/home/ann/Apps/.unpack")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("data/home")), dir.filePath(QStringLiteral("home"))));
    const QString unpacked = dir.filePath(QStringLiteral("home/ann/Apps/.unpack"));
    QList<Entry> entries = FakeUpdateServer::bundleEntries(QStringLiteral("2.0"), 2);
    entries += symlink(QStringLiteral("Quorvanta/share/current"), QStringLiteral("version"));
    UpdateArchive::unpack(FakeUpdateServer::archive(entries), unpacked);
    EXPECT_EQ(dir.read(QStringLiteral("data/home/ann/Apps/.unpack/Quorvanta/share/current")), QByteArray("2.0"));
}

TEST(UpdateArchive, CleansEntryPaths)
{
    EXPECT_EQ(UpdateArchive::safeRelativePath(QStringLiteral("./Quorvanta//bin/./quorvanta")), QStringLiteral("Quorvanta/bin/quorvanta"));
    for (const char *bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", ".", "./"})
        EXPECT_TRUE(UpdateArchive::safeRelativePath(QString::fromUtf8(bad)).isEmpty()) << bad;
}

} // namespace

} // namespace UpdateArchiveTestCases
