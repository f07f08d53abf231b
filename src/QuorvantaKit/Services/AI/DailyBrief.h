#pragma once

#include "Services/AI/BriefDateCoding.h"
#include "Services/AI/DayStats.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

class JSONReader;

// The briefing of one day: the model's summary, up to three things to
// remember, the day's numbers and the material the briefing was made from.
// Kept by day key in the brief store and indexed for search.
struct DailyBrief {
    // One thing to remember, identified by its text.
    struct Focus {
        QString text;
        // The meeting the item is about, when the model named one, and its start.
        std::optional<QString> meetingID;
        std::optional<QDateTime> time;

        const QString &id() const { return text; }
        bool operator==(const Focus &) const = default;

        QJsonObject toJSON(BriefDateCoding coding = BriefDateCoding::referenceSeconds) const;
        static Focus fromJSON(const JSONReader &reader, BriefDateCoding coding = BriefDateCoding::referenceSeconds);
    };

    // One piece of material given to the model.
    struct Source {
        enum class Kind { prepNote, email };

        QString meetingID;
        QString meetingTitle;
        // The meeting's start.
        QDateTime time;
        Kind kind = Kind::prepNote;
        // The excerpt shown to the user.
        QString text;

        // meetingID "|" kind "|" text.
        QString id() const;
        bool operator==(const Source &) const = default;

        // "prepNote" or "email".
        static QString rawValue(Kind kind);
        static std::optional<Kind> kindFromRaw(const QString &raw);

        QJsonObject toJSON(BriefDateCoding coding = BriefDateCoding::referenceSeconds) const;
        // Every field is required; a kind other than "prepNote" or "email" fails.
        static Source fromJSON(const JSONReader &reader, BriefDateCoding coding = BriefDateCoding::referenceSeconds);
    };

    // The day key ("yyyy-MM-dd") of the briefed day.
    QString day;
    QDateTime generatedAt;
    // Absent when generation produced no summary.
    std::optional<QString> summary;
    std::vector<Focus> focus;
    DayStats stats;
    // Absent when generation stopped before gathering material, empty when there was none.
    std::optional<std::vector<Source>> sources;

    bool operator==(const DailyBrief &) const = default;

    // Keys are the field names; absent optional fields are left out.
    QJsonObject toJSON(BriefDateCoding coding = BriefDateCoding::referenceSeconds) const;
    // Strict on required fields; "summary" and "sources" may be missing or
    // null; other keys are ignored.
    static DailyBrief fromJSON(const JSONReader &reader, BriefDateCoding coding = BriefDateCoding::referenceSeconds);
};
