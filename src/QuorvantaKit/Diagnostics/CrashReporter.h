#pragma once

#include "Diagnostics/InstalledProduct.h"
#include "Support/Async.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DiagnosticPayloadSource;

// Notices and reports the app's own unclean ends. At launch it examines the
// run before (a session marker left behind means that run did not end
// cleanly), writes this run's marker, turns SIGTERM, SIGINT (Ctrl+C in the
// terminal) and SIGHUP (the terminal or the session closing) into the app's
// one way of ending, recorded as a clean exit, and
// installs crash handlers that leave a crash note (crash-pending.txt) for the
// next launch. A clean exit removes the marker.
namespace CrashReporter {

// The content of session.marker.
struct Marker {
    QString session;
    qint32 pid = 0;
    QDateTime startedAt; // UTC, whole seconds
    QString version;

    bool operator==(const Marker &) const = default;
    QJsonObject toJSON() const;
    // Absent when the text is not a marker, its date is not "yyyy-MM-ddTHH:mm:ssZ",
    // or its session holds anything but letters, digits and hyphens (it names files).
    static std::optional<Marker> fromJSON(const QByteArray &json);
};

// What was found of an unclean previous run.
struct PreviousSession {
    Marker marker;
    std::optional<QString> backtrace;
    std::optional<QString> reportPath;
    bool stillRunning = false;

    bool operator==(const PreviousSession &) const = default;
};

// What the crash reporter works with; current() gives the running program's.
struct Setup {
    Log *log = nullptr;
    // The log folder, where every file of the crash reporter lives.
    QString directory;
    // The system's crash-report folder; none on a desktop without one.
    std::optional<QString> reportsDirectory;
    std::shared_ptr<InstalledProduct> product;
    UserDefaults *defaults = nullptr;
    std::function<bool()> startReporting;
    std::shared_ptr<DiagnosticPayloadSource> payloads;
    std::shared_ptr<Async::Clock> clock;
    // The system's boot time; systemBootTime() when empty.
    std::function<std::optional<QDateTime>()> bootTime;
    // Runs on the main thread when a termination signal ends the process, after
    // the application announced its end and before the clean
    // exit: what must be closed (files with a write-ahead log) is closed here.
    std::function<void()> beforeTermination;
    // The late looks for a system crash report after launch.
    std::vector<std::chrono::milliseconds> lateCheckDelays{std::chrono::seconds(20), std::chrono::seconds(90)};

    // Log::shared() and its folder; no folder of system crash reports (tests
    // set one here); the running product; the settings; ErrorReporting::start;
    // the Linux payload source (none arrive); the search index closed on a
    // termination signal.
    static Setup current();
};

inline const QString markerFileName = QStringLiteral("session.marker");
inline const QString pendingFileName = QStringLiteral("crash-pending.txt");
inline const QString testReportKey = QStringLiteral("reporting.test");
inline const QString productName = QStringLiteral("Quorvanta");

// Launch: main thread, once, before anything else.
void install();
void install(Setup setup);
// Takes the setup without installing anything (tests of single steps).
void configure(Setup setup);

// Logs "exit", waits for the log, removes this run's marker. Once per run:
// later calls do nothing. The entry carries the reason noted before, if any.
void markCleanExit(const QString &reason);
// Notes why the process is about to end (a termination signal, a lost bus),
// for the exit entry that those who close the app write; the first noted wins.
void noteExitReason(const QString &reason);
// Removes the marker unless it decodes and names another session.
void removeMarker(const QString &path, const QString &session);
// Writes this run's marker and prepares the crash note's path for the signal handler.
void writeMarker();

// "Fatal signal <n>\n" into buffer; its length. Allocates nothing: safe in a signal handler.
std::size_t writeHeader(int signal, char *buffer, std::size_t size);
// One stack frame as "module(symbol+0xoffset)\n" or "module(+0xoffset)\n", the
// module by its file's base name only (no folder, so no user name), into
// buffer; its length. Allocates nothing: used by the signal handler.
std::size_t writeFrame(void *address, char *buffer, std::size_t size);
// The text with every absolute file path cut to its base name.
QString withoutPaths(const QString &text);
// The largest system crash report read, copied or summarised, in bytes.
inline constexpr qint64 maxReportBytes = 2 * 1024 * 1024;

// The signals that end the app as a quit does: SIGTERM, SIGINT, SIGHUP.
const std::vector<int> &terminationSignals();
// The signals the crash handler catches, in order of installation.
const std::vector<int> &fatalSignals();

// --- The previous run ---

// Logs how the previous run ended; the system's crash reports are looked at
// off the main thread, so the entry is written when that look ends.
QCoro::Task<void> reportPreviousSession();
std::optional<PreviousSession> findUncleanSession(const QString &markerPath, const QString &pendingPath,
                                                  const std::optional<QString> &reportsDirectory, const QString &appName,
                                                  const std::function<bool(const Marker &)> &isRunning = {});
// The same, without looking at the system's crash reports (no reportPath).
std::optional<PreviousSession> findUncleanRun(const QString &markerPath, const QString &pendingPath,
                                              const std::function<bool(const Marker &)> &isRunning = {});
// The newest report of appName in the folder made at or after startedAt: the
// user's own regular files only, never through a link.
std::optional<QString> newestReport(const std::optional<QString> &reportsDirectory, const QString &appName,
                                    const QDateTime &startedAt);
// The default test: another process with the marker's id that started no later than a second after the marker.
bool isStillRunning(const Marker &marker);

// From /proc: a process's start time, and the system's boot time.
std::optional<QDateTime> processStartTime(qint32 pid);
std::optional<QDateTime> systemBootTime();
// The parsers behind them (/proc/<pid>/stat and /proc/stat texts).
std::optional<QDateTime> parseProcessStart(const QByteArray &procPidStat, qint32 pid, const QDateTime &boot, long ticksPerSecond);
std::optional<QDateTime> parseBootTime(const QByteArray &procStat);

// A one-line summary of a system crash report, or absent; its paths cut to base names.
// Only a regular file of the user's is read, without following a link, and at most
// maxReportBytes of it.
std::optional<QString> summarizeReport(const QString &path);
std::optional<QString> summarizeReportText(const QByteArray &bytes);

// A late look for the system's crash report of the previous run.
void lateReport(const PreviousSession &previous, const std::optional<QString> &reportsDirectory);
// Late checks that have run to their end (tests).
int lateChecksFinished();
// Forgets the process-wide state (tests).
void resetForTesting();

// The first 8 characters of a session id (all of a shorter one).
QString shortSession(const QString &session);

} // namespace CrashReporter
