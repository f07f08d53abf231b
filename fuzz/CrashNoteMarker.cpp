// Reads what the previous run left behind: the session marker, and the
// /proc texts the still-running test reads (a process's stat line, the
// system's stat with its boot time).
#include "Diagnostics/CrashReporter.h"

#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto marker = CrashReporter::Marker::fromJSON(bytes)) {
        // A marker that decodes names files by its session: it must be safe in a file name.
        static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z-]+$"));
        if (!safe.match(marker->session).hasMatch() || !marker->startedAt.isValid())
            __builtin_trap();
    }
    const QDateTime boot = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    (void)CrashReporter::parseProcessStart(bytes, 4242, boot, 100);
    (void)CrashReporter::parseBootTime(bytes);
    (void)QString::fromUtf8(bytes); // the crash note is read leniently as text
    return 0;
}
