#pragma once

// The crash reporter's process-wide state, shared by its sources.

#include "Diagnostics/CrashReporter.h"

namespace CrashReporter::detail {

struct State {
    Setup setup;
    Log *log = nullptr;
    QString directory;
    std::optional<QString> reportsDirectory;
    std::shared_ptr<InstalledProduct> product;
    UserDefaults *defaults = nullptr;
    std::shared_ptr<Async::Clock> clock;
    std::vector<std::chrono::milliseconds> lateCheckDelays;
    std::function<std::optional<QDateTime>()> bootTime;
    double launchUptime = 0;
    // Why the process ends, when a cause was noted before the exit entry.
    std::optional<QString> exitReason;
    bool exitRecorded = false;
};

State &state();
// Forgets the late checks' memory.
void resetLateChecks();

} // namespace CrashReporter::detail
