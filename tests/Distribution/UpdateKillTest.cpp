// An install killed with SIGKILL at any step leaves a complete bundle that
// starts at the install path, and the next start removes what it left.
#include "testkit/FakeUpdateServer.h"
#include "testkit/TempDir.h"

#include "Distribution/UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace QuorvantaTest;

namespace {

struct Prepared {
    QString archive;
    QString feed;
};

Prepared prepare(const TempDir &dir, FakeUpdateServer &signer, const QString &version)
{
    // A few more files, so that the unpacking has steps of its own to be killed in.
    QList<FakeUpdateServer::Entry> entries = FakeUpdateServer::bundleEntries(version, version.toLongLong());
    for (int i = 0; i < 8; ++i)
        entries.append({QStringLiteral("Quorvanta/share/data-%1").arg(i), QByteArray(3000, char('a' + i)),
                        FakeUpdateServer::Entry::Type::file, 0644, {}});
    const QByteArray archive = FakeUpdateServer::archive(entries);
    const Prepared prepared{dir.filePath(version + QStringLiteral(".tar.gz")), dir.filePath(version + QStringLiteral(".json"))};
    dir.write(version + QStringLiteral(".tar.gz"), archive);
    signer.clearFeed();
    signer.publish({version, version.toLongLong(), archive, {}});
    dir.write(version + QStringLiteral(".json"), signer.feed());
    return prepared;
}

void installBundle(const TempDir &dir, const QString &relative, const QByteArray &version)
{
    dir.write(relative + QStringLiteral("/bin/quorvanta"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(dir.filePath(relative + QStringLiteral("/bin/quorvanta")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.write(relative + QStringLiteral("/quorvanta.bundle"), "");
    dir.write(relative + QStringLiteral("/share/version"), version);
}

// Starts a program with posix_spawn (cheap from a large test process) and
// gives its pid, or -1.
pid_t spawn(const QStringList &arguments, int outFd = -1)
{
    std::vector<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Exit code, -9 when killed, -1000 when it could not run.
int wait(pid_t pid)
{
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1000;
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Runs the child; a positive step ends it there, a negative one has this
// test kill it after that many microseconds.
int runChild(const Prepared &update, const QString &key, const QString &bundle, qint64 step, const QString &out = {})
{
    int fd = -1;
    if (!out.isEmpty())
        fd = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = spawn({QStringLiteral(QV_UPDATE_INSTALL_CHILD), update.archive, update.feed, key, bundle,
                             QString::number(step > 0 ? step : 0)},
                            fd);
    if (fd >= 0)
        ::close(fd);
    if (step < 0 && pid > 0) {
        ::usleep(static_cast<useconds_t>(-step));
        ::kill(pid, SIGKILL);
    }
    return wait(pid);
}

bool starts(const QString &bundle)
{
    return UpdateInstaller::isBundle(bundle) && wait(spawn({bundle + QStringLiteral("/bin/quorvanta")})) == 0;
}

TEST(UpdateKill, EveryStepOfAnInstallLeavesABundleThatStarts)
{
    TempDir dir;
    FakeUpdateServer signer;
    dir.write(QStringLiteral("key"), signer.publicKey());
    const QString key = dir.filePath(QStringLiteral("key"));
    const Prepared updates[] = {prepare(dir, signer, QStringLiteral("2")), prepare(dir, signer, QStringLiteral("3"))};

    // A whole run counts the steps.
    installBundle(dir, QStringLiteral("count/Quorvanta"), "1");
    ASSERT_EQ(runChild(updates[0], key, dir.filePath(QStringLiteral("count/Quorvanta")), 0, dir.filePath(QStringLiteral("steps"))), 0);
    const qint64 steps = dir.read(QStringLiteral("steps")).trimmed().toLongLong();
    ASSERT_GT(steps, 10);
    EXPECT_EQ(dir.read(QStringLiteral("count/Quorvanta/share/version")), QByteArray("2"));

    installBundle(dir, QStringLiteral("opt/Quorvanta"), "1");
    const QString bundle = dir.filePath(QStringLiteral("opt/Quorvanta"));
    QByteArray installed = "1";
    int failedToStart = 0;
    int killed = 0;
    auto *random = QRandomGenerator::global();
    for (int run = 0; run < 100; ++run) {
        const int target = run % 2;
        const QByteArray wanted = target == 0 ? "2" : "3";
        // Every step once in turn, then random steps; every fourth run is killed
        // from outside after a random time instead.
        qint64 step = run < steps ? run + 1 : random->bounded(steps) + 1;
        if (run % 4 == 3)
            step = -static_cast<qint64>(random->bounded(20000));
        const int result = runChild(updates[target], key, bundle, step);
        killed += result == -9;
        ASSERT_TRUE(result == 0 || result == -9) << "run " << run << ": exit " << result;

        // The next start: what the killed run left beside the bundle goes,
        // and so does the old bundle kept for going back (this one started).
        UpdateInstaller(bundle).cleanLeftovers();
        if (!starts(bundle))
            ++failedToStart;
        const QByteArray version = dir.read(QStringLiteral("opt/Quorvanta/share/version"));
        EXPECT_TRUE(version == installed || version == wanted) << "run " << run << ": " << version.constData();
        installed = version;
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("opt"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Quorvanta")})
            << "run " << run;
    }
    EXPECT_EQ(failedToStart, 0);
    EXPECT_GT(killed, 50);
}

} // namespace
