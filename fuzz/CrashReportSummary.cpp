// Reads a system crash report (a JSON header line and a JSON body, or plain
// text) into its one-line summary.
#include "Diagnostics/CrashReporter.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto summary = CrashReporter::summarizeReportText(bytes);
    if (summary && summary->isNull())
        __builtin_trap();
    return 0;
}
