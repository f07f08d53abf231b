/*
 * Drops the handler unused, so whatever it captured is not kept alive.
 */
#include "Platform/LinuxDiagnosticPayloadSource.h"

void LinuxDiagnosticPayloadSource::subscribe(Handler) {}
