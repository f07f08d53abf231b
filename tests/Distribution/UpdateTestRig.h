#pragma once

// Shared by the updater's tests: an Updater that a test can start with an
// engine of its choice, with fake time and its own settings file, and a
// bundle folder on disk.

#include "testkit/FakeClock.h"
#include "testkit/TempDir.h"

#include "Distribution/Updater.h"
#include "Support/UserDefaults.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace QuorvantaTest {

class TestUpdater : public Updater {
public:
    explicit TestUpdater(Dependencies deps) : Updater(std::move(deps)) {}
    using Updater::forgetNotInstalledLogForTesting;
    using Updater::startEngine;
};

struct RelaunchLog {
    QStringList started; // program and arguments, joined by spaces
    int quits = 0;
};

struct UpdateRig {
    TempDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.conf")));
    std::shared_ptr<RelaunchLog> relaunches = std::make_shared<RelaunchLog>();
    HTTP::ClockReading clocks;

    Updater::Dependencies deps()
    {
        Updater::Dependencies d;
        d.clock = clock;
        d.defaults = defaults.get();
        d.executable = [] { return QString(); };
        d.locate = [](const QString &) { return AppMover::Location::installed; };
        d.runningTests = [] { return false; };
        d.build = [] { return qint64(1); };
        d.info = [](const QString &) { return std::optional<QString>(); };
        d.makeEngine = [](UpdateEngine::Config config) { return std::make_shared<UpdateEngine>(std::move(config)); };
        auto log = relaunches;
        d.relaunch.start = [log](const QString &program, const QStringList &arguments, QString *) {
            log->started << (QStringList{program} + arguments).join(QLatin1Char(' '));
            return true;
        };
        d.relaunch.quit = [log] { ++log->quits; };
        d.relaunch.reveal = [](const QString &) {};
        d.discard = [](const QString &path) { QDir(path).removeRecursively(); };
        d.clocks = [this] { return clocks; };
        d.scheduledChecks = false;
        return d;
    }

    // A bundle folder holding the marker, bin/quorvanta (running `program`)
    // and share/version.
    QString makeBundle(const QString &relative, const QByteArray &version, const QByteArray &program = "exit 0\n")
    {
        dir.write(relative + QStringLiteral("/bin/quorvanta"), "#!/bin/sh\n" + program);
        QFile::setPermissions(dir.filePath(relative + QStringLiteral("/bin/quorvanta")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dir.write(relative + QStringLiteral("/quorvanta.bundle"), "");
        dir.write(relative + QStringLiteral("/share/version"), version);
        return dir.filePath(relative);
    }
};

} // namespace QuorvantaTest
