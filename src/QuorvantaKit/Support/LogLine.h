#pragma once

#include "Support/Log.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// The text forms of a log entry: its line of the log file, one compact JSON
// object written byte for byte as QJsonDocument writes it but without
// building one (keys in ascending order at every level, the solidus
// unescaped); its system-log line; and its time stamp. Any thread.
namespace LogLine {

// The parts of one line. The time stamp is given either as text or, on the
// writer's fast path, as its ASCII form (which needs no escapes).
struct Parts {
    Log::Level level;
    Log::Category cat;
    QStringView event;
    const QString *msg; // null: no message
    const QString *ts;  // null: tsASCII
    QByteArrayView tsASCII;
    QStringView session;
    QStringView version;
    QStringView os;
};

// Field pairs in ascending key order.
using FieldPairs = std::vector<std::pair<QString, QString>>;

// Appends the entry's line (without its line feed); false, with nothing
// appended, when some text needs QJsonDocument itself (an unpaired
// surrogate). `fields`: null or empty when there are none.
bool append(QByteArray &out, const Parts &parts, const FieldPairs *fields);
bool append(QByteArray &out, const Parts &parts, const QMap<QString, QString> *fields);

// Appends the system-log line of an entry: event, " — " message, then the
// key=value pairs in key order.
void appendSystemLine(QString &line, const QString &event, const QString *message, const FieldPairs *fields);
void appendSystemLine(QString &line, const QString &event, const QString *message, const QMap<QString, QString> *fields);

// The ISO 8601 form of a time in milliseconds since 1970 in UTC
// ("2026-03-02T08:15:30.250Z", 24 characters), for times from 1970 to the
// year 9999; false for others. The part up to the seconds is kept from the
// previous call of the thread: entries come many a second.
bool formatTimestamp(qint64 msecs, char (&out)[24]);
// The same form for any time, in UTC.
QString timestamp(const QDateTime &date);

} // namespace LogLine
