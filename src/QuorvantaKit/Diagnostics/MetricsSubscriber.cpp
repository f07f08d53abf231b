/*
 * Saves each payload's JSON in the given folder under a name made from its end time, then logs a
 * fault entry with the counts and crash reasons.
 */
#include "Diagnostics/MetricsSubscriber.h"

#include <QDir>
#include <QSaveFile>

namespace MetricsSubscriber {

QString fileName(const DiagnosticPayload &payload)
{
    QString stamp = Log::timestamp(payload.timeStampEnd);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("metrickit-") + stamp + QStringLiteral(".json");
}

void didReceive(const QList<DiagnosticPayload> &payloads, const QString &directory, Log &log)
{
    for (const auto &payload : payloads) {
        const QString name = fileName(payload);
        // QSaveFile writes to a temporary file and takes the final name on commit, so no
        // half-written payload appears under it. A payload with the same end time replaces the
        // earlier file.
        QSaveFile file(QDir(directory).filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write(payload.json);
            file.commit();
        }
        Log::Fields fields{{QStringLiteral("file"), name},
                           {QStringLiteral("crashes"), static_cast<qint64>(payload.crashes ? payload.crashes->size() : 0)},
                           {QStringLiteral("hangs"), payload.hangs},
                           {QStringLiteral("cpu"), payload.cpuExceptions},
                           {QStringLiteral("disk"), payload.diskWriteExceptions}};
        // An absent crash list counts as 0 and adds no reasons field; an empty one adds an empty
        // field.
        if (payload.crashes) {
            QStringList reasons;
            for (const auto &crash : *payload.crashes)
                reasons.push_back(DiagnosticPayload::describe(crash));
            fields.insert(QStringLiteral("crash.reasons"), reasons.join(QStringLiteral("; ")));
        }
        log.write(Log::Level::fault, Log::Category::crash, QStringLiteral("metrickit.diagnostic"), std::nullopt, fields);
    }
}

} // namespace MetricsSubscriber
