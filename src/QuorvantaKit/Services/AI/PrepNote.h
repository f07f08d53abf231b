#pragma once

#include "Services/AI/AttendeeBrief.h"
#include "Services/AI/PrepSource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

class JSONReader;

// The short generated paragraph that prepares the user for one meeting,
// with what it was made from. Stored as a value of prepnotes.json.
struct PrepNote {
    // The recap of the previous occurrence of a recurring meeting.
    struct SinceLast {
        // The start of the previous occurrence.
        QDateTime previousDate;
        QString text;

        bool operator==(const SinceLast &) const = default;

        QJsonObject toJSON() const;
        // Both keys are required.
        static SinceLast fromJSON(const JSONReader &reader);
    };

    // The version suffix of the current note format, appended to Meeting::prepVersion().
    static inline const QString versionSuffix = QStringLiteral("#p14");

    QString meetingID;
    // The meeting's prep version at generation time followed by versionSuffix;
    // a note whose version differs from the meeting's current one is stale.
    QString version;
    QString text;
    QDateTime generatedAt;
    qint64 emailCount = 0;
    qint64 slackCount = 0;
    // The mail first, then the Slack messages, each in search order.
    std::vector<PrepSource> sources;
    // User-visible remarks on material that was left out.
    QStringList warnings;
    // Attached after generation; absent until then.
    std::optional<std::vector<AttendeeBrief>> people;
    std::optional<SinceLast> sinceLast;

    // All ten fields in order; lists element by element.
    bool operator==(const PrepNote &) const = default;

    // The footer line of the note card: what the note was made from, " · "
    // and when ("From 3 emails · 1 Slack message · 9:15 AM"). The date is
    // shown only when the note was not generated on the day of `now` in `zone`.
    QString sourceSummary(const QDateTime &now = QDateTime::currentDateTimeUtc(),
                          const QTimeZone &zone = QTimeZone::systemTimeZone(),
                          const QLocale &locale = QLocale()) const;

    // Keys are the field names; "people" and "sinceLast" only when present;
    // instants as ISO 8601 UTC.
    QJsonObject toJSON() const;
    // Strict: the eight required keys must be present with the right type,
    // and every source and recap must decode; "people" and "sinceLast" may be
    // missing or null.
    static PrepNote fromJSON(const JSONReader &reader);
};

size_t qHash(const PrepNote::SinceLast &sinceLast, size_t seed = 0) noexcept;
size_t qHash(const PrepNote &note, size_t seed = 0) noexcept;
