#pragma once

#include <QTimeZone>

// The machine's time zone, looked up once and kept. Looking it up costs file
// reads (the TZ variable, /etc/TZ, /etc/timezone, /etc/localtime) at every
// call, so code that needs it often asks here; the time-zone change source
// looks it up again when the machine's zone changes. Safe from any thread.
namespace SystemTimeZone {

// The zone as last looked up (looked up at the first call).
QTimeZone current();
// Looks the zone up again; what current() gives from now on.
QTimeZone reread();

} // namespace SystemTimeZone
