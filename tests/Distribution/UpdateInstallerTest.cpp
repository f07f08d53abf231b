// Finishing an update: the old program (from its kept copy) starts the new
// one once the old process has ended, and puts the old bundle back when the
// new one fails before it has started.
#include "UpdateTestRig.h"

#include "testkit/AwaitTask.h"

#include "Distribution/UpdateInstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

using namespace QuorvantaTest;
using Finish = UpdateInstaller::Finish;
using namespace std::chrono_literals;

namespace {

// A process that is not this test's child (so nobody here has to reap it)
// and ends after the given time.
pid_t orphanSleeping(const char *seconds)
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep %1 >/dev/null 2>&1 & echo $!").arg(QString::fromLatin1(seconds))});
    shell.waitForFinished(5000);
    return static_cast<pid_t>(shell.readAllStandardOutput().trimmed().toLongLong());
}

TEST(UpdateInstaller, FinishingAnUpdateStartsTheNewProgramAndGoesBackWhenItCannotStart)
{
    // What the new program does when started; the old one notes that it ran.
    struct Case {
        const char *name;
        QByteArray program;
        Finish expected;
    };
    const QByteArray confirm = "here=$(cd \"$(dirname \"$0\")/../..\" && pwd)\n"
                               // Still running (not even a zombie waiting to be collected).
                               "state=$(sed 's/.*) //' /proc/$QV_TEST_OLD_PID/stat 2>/dev/null | cut -c1)\n"
                               "[ -n \"$state\" ] && [ \"$state\" != Z ] && touch \"$here/too-early\"\n"
                               "rm -rf \"$here/.Quorvanta.previous\"\nexec sleep 2\n";
    const Case cases[] = {
        {"it starts and removes the kept bundle", confirm, Finish::confirmed},
        {"it crashes at start", "kill -SEGV $$\n", Finish::rolledBack},
        {"a library is missing", "echo 'cannot open shared object file' >&2\nexit 127\n", Finish::rolledBack},
        // Handed over to a copy already running: no failure.
        {"it ends normally", "exit 0\n", Finish::running},
        {"it runs but has not started within the wait", "exec sleep 5\n", Finish::running},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        const QString bundle = rig.makeBundle(QStringLiteral("apps/Quorvanta"), "2.0", c.program);
        const QString old = rig.makeBundle(QStringLiteral("apps/.Quorvanta.previous"), "1.0",
                                           "touch \"$(dirname \"$0\")/../../old-started\"\n");
        const pid_t oldProcess = orphanSleeping("0.5");
        qputenv("QV_TEST_OLD_PID", QByteArray::number(oldProcess));

        UpdateInstaller::Supervision supervision;
        supervision.confirm = std::chrono::milliseconds(c.expected == Finish::running ? 700 : 5000);
        supervision.poll = 20ms;
        std::vector<qint64> noted;
        EXPECT_EQ(UpdateInstaller(bundle).finishUpdate(oldProcess, 2, [&](qint64 build) { noted.push_back(build); },
                                                       supervision),
                  c.expected);

        const QString folder = rig.dir.filePath(QStringLiteral("apps"));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/too-early")));
        const QByteArray version = rig.dir.read(QStringLiteral("apps/Quorvanta/share/version"));
        if (c.expected == Finish::rolledBack) {
            EXPECT_EQ(version, QByteArray("1.0"));
            EXPECT_FALSE(QFileInfo::exists(old));
            EXPECT_TRUE(spinUntil([&] { return QFileInfo::exists(folder + QStringLiteral("/old-started")); }, 5s));
            // Noted in the app's settings, through the caller; nothing is left beside the bundle.
            EXPECT_EQ(noted, std::vector<qint64>{2});
            QStringList beside = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            beside.sort();
            EXPECT_EQ(beside, (QStringList{QStringLiteral("Quorvanta"), QStringLiteral("old-started")}));
        } else {
            EXPECT_EQ(version, QByteArray("2.0"));
            EXPECT_EQ(QFileInfo::exists(old), c.expected == Finish::running);
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/old-started")));
            EXPECT_TRUE(noted.empty());
        }
    }
    qunsetenv("QV_TEST_OLD_PID");
}

} // namespace
