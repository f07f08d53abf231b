#pragma once

#include "Platform/DiagnosticPayload.h"
#include "Support/Log.h"

#include <QList>
#include <QString>

// Keeps the system's diagnostic payloads of earlier sessions in the log
// folder and logs a fault entry for each.
namespace MetricsSubscriber {

// "metrickit-" + the payload's end time with "-" for ":" + ".json".
QString fileName(const DiagnosticPayload &payload);
void didReceive(const QList<DiagnosticPayload> &payloads, const QString &directory, Log &log);

} // namespace MetricsSubscriber
