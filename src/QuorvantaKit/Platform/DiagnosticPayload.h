#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One diagnostic payload of an earlier session, as the system hands it over:
// its own JSON and the counts read from it.
struct DiagnosticPayload {
    struct Crash {
        std::optional<qint64> exceptionType;
        std::optional<qint64> signal;
        std::optional<QString> terminationReason;
        bool operator==(const Crash &) const = default;
    };

    QDateTime timeStampEnd;
    QByteArray json;
    std::optional<QList<Crash>> crashes;
    int hangs = 0;
    int cpuExceptions = 0;
    int diskWriteExceptions = 0;

    bool operator==(const DiagnosticPayload &) const = default;

    // "<exception type>/<signal> <termination reason>", missing numbers as 0.
    static QString describe(const Crash &crash);
};
