#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>

class JSONReader;

// The people row of one attendee in a meeting's prep note: who the person
// is, how often and when the user last met them, their company, and at most
// two sentences on where things stand. Identified by `email`.
struct AttendeeBrief {
    // The address as the calendar gives it (not lower-cased).
    QString email;
    QString name;
    std::optional<QUrl> photoURL;
    // Role and organisation in a few words.
    std::optional<QString> headline;
    // At most two sentences written by the model.
    std::optional<QString> summary;
    // Meetings with the person in the year before this meeting; absent when the lookup failed.
    std::optional<qint64> meetingsCount;
    std::optional<QDateTime> lastMeeting;
    std::optional<QString> lastMeetingTitle;
    std::optional<QDateTime> lastEmail;
    bool isExternal = false;
    std::optional<QString> companyDomain;
    // One sentence on the company; only ever set for external people.
    std::optional<QString> companyAbout;

    const QString &id() const { return email; }

    bool operator==(const AttendeeBrief &) const = default;

    // The line under the name when the model wrote nothing: how many meetings
    // this year, the day of the last one (in `zone`, with `locale`) and its
    // title. None with a summary or without a past meeting.
    std::optional<QString> historyLine(const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                       const QLocale &locale = QLocale()) const;
    // "First meeting" for anybody never met; this meeting's ordinal for
    // people of other companies; none otherwise or when the count is unknown.
    std::optional<QString> meetingBadge() const;
    // "1st", "2nd", "3rd", "4th", "11th", "21st", "111th", localised.
    static QString ordinal(qint64 n);
    static constexpr qsizetype maxHistoryTitleCharacters = 40;

    // Keys are the field names; absent optional fields are left out; dates as
    // ISO 8601 UTC, the form of the prep-note file that holds the record.
    QJsonObject toJSON() const;
    // "email", "name" and "isExternal" are required; the rest may be missing or null.
    static AttendeeBrief fromJSON(const JSONReader &reader);
};

size_t qHash(const AttendeeBrief &brief, size_t seed = 0) noexcept;
