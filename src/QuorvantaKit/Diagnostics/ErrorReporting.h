#pragma once

#include "Diagnostics/Breadcrumb.h"
#include "Diagnostics/ModalHangGuard.h"
#include "Diagnostics/ReportEvent.h"
#include "Diagnostics/ReportingClient.h"
#include "Diagnostics/Throttle.h"
#include "Support/Async.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// Feeds the structured log to the reporting client: ordinary entries become
// breadcrumbs, error and fault entries become events (one per fingerprint
// every 600 seconds), each scrubbed before it is stored. Starts only when the
// user allows reports, the program runs as an installed product outside tests,
// and the build carries an endpoint.
namespace ErrorReporting {

inline const QString telemetryKey = QStringLiteral("telemetry.enabled");
// The spool folder of unsent reports and feedback, in the support folder.
inline const QString spoolFolderName = QStringLiteral("reports");
inline const QString testNote = QStringLiteral("Test event from Settings \u2192 About");

// What start() looks at and works with.
struct Environment {
    bool runningTests = false;
    bool bundled = false;
    bool enabledInSettings = true;
    std::optional<QString> dsn;
    Log *log = nullptr;
    QString spoolDirectory;
    std::shared_ptr<Async::Clock> clock;
    // Seconds of main-thread silence that count as a hang.
    double appHangThresholdSeconds = 3.0;

    // The running program's: Log::isRunningTests(), the installed product, the
    // settings, the build's endpoint, Log::shared(), "reports" in the support folder.
    static Environment current();
};

// Starts reporting; true when the client now runs. Called once, at launch, on the main thread.
bool start();
bool start(Environment environment);
bool isRunning();

// "telemetry.enabled": a missing key or a value that is not a Boolean counts as true.
bool isEnabledInSettings(const UserDefaults &defaults = UserDefaults::shared());

// The reporting user: a reference of the lower-cased address and its domain; never the address.
void setUser(std::optional<QString> email);

// The log's reporter hook.
void forward(const Log::Entry &entry);
// The client's before-send hook: clears host, address and request, scrubs every text.
ReportEvent sanitize(ReportEvent event);
// The client's breadcrumb hook: scrubs the message.
Breadcrumb scrubBreadcrumb(Breadcrumb breadcrumb);
// Category, event, "error.type" or "", the first of "http.status", "url.code", "slack.code" or "".
QStringList fingerprint(const Log::Entry &entry);

Throttle &throttle();
ModalHangGuard &modalGuard();
std::shared_ptr<ReportingClient> client();

// Switches reports off while they run: clears the log's hook under its lock,
// closes the client (unsent reports are dropped) and clears isRunning.
void stop();

// Delivers what the client holds, waiting at most the timeout; false when reporting does not run.
bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));

struct TestReport {
    bool stored = false; // the event passed the throttle and reached the spool
    bool delivered = false; // the endpoint accepted it within the wait
};
// Writes the "reporting.test" error entry synchronously, learns whether its
// event was stored, then flushes. Nothing happens when reporting does not run.
TestReport sendTestReport(std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Tests: stops reporting and forgets the throttle's memory.
void resetForTesting();

} // namespace ErrorReporting
