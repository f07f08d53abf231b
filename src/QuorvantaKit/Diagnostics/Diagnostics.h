#pragma once

#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QString>

// The plain-text diagnostics report a user hands to support: a header naming
// the build, the system and the run, the settings that most change the app's
// behaviour, and the tail of the current log file.
namespace Diagnostics {

// Waits for the log to write what is queued, so must not run on the log's writer thread.
QString report(int lines, const UserDefaults &defaults = UserDefaults::shared(), Log &log = Log::shared());

} // namespace Diagnostics
