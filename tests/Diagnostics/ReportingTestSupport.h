/*
 * Reads log files back into entries and gives error reporting tests a fixture with its own folder,
 * fake server and fake clock. SetUp resets the reporter and opens a log, but reporting starts only
 * once a test calls startReporting() or hands an adjusted environment() to ErrorReporting::start
 * itself. Log and spool are subfolders of one TempDir, so spooled() and spooledBytes() look in the
 * folder the reporter was given.
 */
#pragma once

#include "Diagnostics/ErrorReporting.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeReportServer.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace QuorvantaTest {

// The entries of a log file, in order.
inline std::vector<Log::Entry> readLogEntries(const QString &path)
{
    std::vector<Log::Entry> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // A line that does not parse is dropped, so the result can be shorter than the file. A
        // file that cannot be opened gives the same empty vector as an empty log.
        try {
            out.push_back(Log::Entry::fromJSON(line));
        } catch (...) {
        }
    }
    return out;
}

inline std::vector<Log::Entry> entriesWithEvent(const std::vector<Log::Entry> &entries, const QString &event)
{
    std::vector<Log::Entry> out;
    for (const auto &e : entries)
        if (e.event == event)
            out.push_back(e);
    return out;
}

// Error reporting started against a private log, spool, clock and the fake endpoint.
class ReportingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorReporting::resetForTesting();
        log = std::make_unique<Log>(dir.filePath(QStringLiteral("logs")), 2000000, 5, std::make_shared<CapturingSystemSink>());
    }
    void TearDown() override
    {
        // The reset comes before the log is flushed and destroyed, because the environment handed
        // the reporter a raw pointer to it.
        ErrorReporting::resetForTesting();
        log->flush();
    }

    ErrorReporting::Environment environment()
    {
        ErrorReporting::Environment env;
        env.runningTests = false;
        env.bundled = true;
        env.enabledInSettings = true;
        env.dsn = server.dsn();
        env.log = log.get();
        env.spoolDirectory = dir.filePath(QStringLiteral("reports"));
        env.clock = clock;
        env.appHangThresholdSeconds = 600; // no hang reports from a busy test machine
        return env;
    }

    bool startReporting() { return ErrorReporting::start(environment()); }

    // The reports waiting in the spool, parsed.
    QList<QJsonObject> spooled() const
    {
        QList<QJsonObject> out;
        const QDir spool(dir.filePath(QStringLiteral("reports")));
        // Sorted by file name. A file that holds no JSON object still adds an empty QJsonObject,
        // so the size counts files, not valid reports.
        for (const QString &name : spool.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(spool.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                out.push_back(QJsonDocument::fromJson(file.readAll()).object());
        }
        return out;
    }
    QByteArray spooledBytes() const
    {
        QByteArray all;
        const QDir spool(dir.filePath(QStringLiteral("reports")));
        // Unlike spooled(), this takes hidden files and other extensions and parses nothing.
        for (const QString &name : spool.entryList(QDir::Files | QDir::Hidden)) {
            QFile file(spool.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    // Declared first and so destroyed last: the log goes while its folder still exists.
    TempDir dir;
    FakeReportServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Log> log;
};

} // namespace QuorvantaTest
