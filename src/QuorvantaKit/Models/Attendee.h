#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class JSONReader;

// One person or room invited to a meeting.
struct Attendee {
    QString email;
    std::optional<QString> name;
    std::optional<QString> response;
    bool isSelf = false;
    bool isResource = false;
    bool isOrganizer = false;
    std::optional<QUrl> photoURL;

    bool operator==(const Attendee &) const = default;

    // One key per field, named as the field; absent optional fields are left out.
    QJsonObject toJSON() const;
    // Strict: every required field must be present with the right type.
    static Attendee fromJSON(const JSONReader &reader);
};

size_t qHash(const Attendee &attendee, size_t seed = 0) noexcept;
