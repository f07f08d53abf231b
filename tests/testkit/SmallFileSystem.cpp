/*
 * Runs a single test again in a child process whose temporary folder is a tmpfs of limited size,
 * and fills that tmpfs on request. One environment variable links the two runs: the outer run sets
 * it to the mount point, and its presence tells the inner run not to start yet another child. The
 * child's exit code and output then decide whether the outer test is skipped, fails or passes.
 */
#include "testkit/SmallFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace QuorvantaTest::SmallFileSystem {

namespace {

// TestMain.cpp reads the same variable by its literal name, so a rename has to be made in both
// places.
const char *const folderVariable = "QV_SMALL_FILE_SYSTEM";
// The inner shell's exit code when the mount was refused.
constexpr int mountRefused = 97;

// unshare's options for a private mount namespace: root may make one
// directly; anyone else needs a user namespace of their own.
QStringList unshareOptions() { return ::geteuid() == 0 ? QStringList{QStringLiteral("-m")} : QStringList{QStringLiteral("-rm")}; }

} // namespace

std::optional<QString> folder()
{
    if (!qEnvironmentVariableIsSet(folderVariable))
        return std::nullopt;
    return qEnvironmentVariable(folderVariable);
}

void runCurrentTestInside(qint64 bytes)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());

    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    // Declared after mountPoint so that it is destroyed first: the child is gone before its folder
    // is removed.
    QProcess inner;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(folderVariable), mountPoint.path());
    // Temporary folders of the inner run (a fixture's support folder) land on the small file system too.
    environment.insert(QStringLiteral("TMPDIR"), mountPoint.path());
    environment.insert(QStringLiteral("QV_OUTER_TMPDIR"), QDir::tempPath());
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = unshareOptions();
    // Only the exit code is put into the script, as "exit 97". The word after the script becomes
    // $0, the size $1 and the mount point $2; "shift 2" leaves the test program and its filter for
    // exec.
    arguments << QStringLiteral("sh") << QStringLiteral("-c")
              << QStringLiteral("mount -t tmpfs -o size=\"$1\",mode=0700 qv-small \"$2\" || exit %1; shift 2; exec \"$@\"")
                     .arg(mountRefused)
              << QStringLiteral("sh") << QString::number(bytes) << mountPoint.path()
              << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + name;
    inner.start(QStringLiteral("unshare"), arguments);
    ASSERT_TRUE(inner.waitForStarted(10000)) << "unshare could not be started";
    ASSERT_TRUE(inner.waitForFinished(110000)) << "the run inside the small file system did not end";
    const QString output = QString::fromUtf8(inner.readAll());
    if (inner.exitStatus() == QProcess::NormalExit && inner.exitCode() == mountRefused)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << output.toStdString();
    // A failed test also exits with 1, so the "unshare:" prefix is what marks a refusal by unshare
    // itself.
    if (inner.exitStatus() == QProcess::NormalExit && inner.exitCode() == 1 && output.startsWith(QLatin1String("unshare:")))
        GTEST_SKIP() << "no private mount namespace can be made here: " << output.toStdString();
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // A skipped inner test still exits with 0, so only its output tells. This must come before the
    // check for one passed test, which a skip would fail.
    if (output.contains(QLatin1String("[  SKIPPED ] 1 test")))
        GTEST_SKIP() << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

QString fill(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral(".filler"));
    // Only ever the small file system of this run: never a real disk.
    const auto small = SmallFileSystem::folder();
    struct statvfs info {};
    // The order matters: small is dereferenced only once it is known to be set. The limit is on
    // total size, not free space, and exactly 256 MiB is still accepted.
    if (!small || !QDir(folder).canonicalPath().startsWith(QDir(*small).canonicalPath())
        || ::statvfs(QFile::encodeName(folder).constData(), &info) != 0
        || quint64(info.f_blocks) * info.f_frsize > quint64(256) * 1024 * 1024) {
        ADD_FAILURE() << "refusing to fill " << folder.toStdString() << ": not on this test's small file system";
        return path;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return path;
    // Large pieces first, then ever smaller ones, until not even a byte fits.
    static const char zeros[65536] = {};
    // Goes from 65536 down to 1 by halves; 1 / 2 gives 0 and ends the loop. With 5000 bytes left,
    // the first write may store 5000 and come back short, and the smaller sizes then find what
    // room remains.
    for (size_t piece = sizeof zeros; piece > 0; piece /= 2) {
        for (;;) {
            const ssize_t n = ::write(fd, zeros, piece);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || static_cast<size_t>(n) < piece)
                break;
        }
    }
    ::close(fd);
    return path;
}

} // namespace QuorvantaTest::SmallFileSystem
