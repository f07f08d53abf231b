// An install killed with SIGKILL at any step leaves a complete bundle that
// starts at the install path, and the next start removes what it left.
#include "testkit/FakeUpdateServer.h"
#include "testkit/TempDir.h"

#include "Distribution/UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

struct Prepared {
    QString archive;
    QString signature;
};

Prepared prepare(const TempDir &dir, const FakeUpdateServer &signer, const QString &version)
{
    // A few more files, so that the unpacking has steps of its own to be killed in.
    QList<FakeUpdateServer::Entry> entries = FakeUpdateServer::bundleEntries(version);
    for (int i = 0; i < 8; ++i)
        entries.append({QStringLiteral("Quorvanta/share/data-%1").arg(i), QByteArray(3000, char('a' + i)),
                        FakeUpdateServer::Entry::Type::file, 0644, {}});
    const QByteArray archive = FakeUpdateServer::archive(entries);
    const Prepared prepared{dir.filePath(version + QStringLiteral(".tar.gz")), dir.filePath(version + QStringLiteral(".sig"))};
    dir.write(version + QStringLiteral(".tar.gz"), archive);
    dir.write(version + QStringLiteral(".sig"), signer.sign(archive));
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

// Runs the child; a positive step ends it there, a negative one has this
// test kill it after that many microseconds. Gives its exit code, or -9 when killed.
int runChild(const Prepared &update, const QString &key, const QString &bundle, qint64 step, QString *out = nullptr)
{
    QProcess child;
    child.setProgram(QStringLiteral(QV_UPDATE_INSTALL_CHILD));
    child.setArguments({update.archive, update.signature, key, bundle, QString::number(step > 0 ? step : 0)});
    child.start();
    if (!child.waitForStarted(5000))
        return -1000;
    if (step < 0) {
        QThread::usleep(static_cast<unsigned long>(-step));
        child.kill();
    }
    child.waitForFinished(10000);
    if (out)
        *out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    if (child.exitStatus() == QProcess::CrashExit)
        return -9;
    return child.exitCode();
}

bool starts(const QString &bundle)
{
    if (!UpdateInstaller::isBundle(bundle))
        return false;
    QProcess program;
    program.start(bundle + QStringLiteral("/bin/quorvanta"), {});
    return program.waitForFinished(5000) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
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
    QString counted;
    ASSERT_EQ(runChild(updates[0], key, dir.filePath(QStringLiteral("count/Quorvanta")), 0, &counted), 0);
    const qint64 steps = counted.toLongLong();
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

        // The next start: what the killed run left beside the bundle goes.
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
