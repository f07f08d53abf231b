#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class JSONReader;

// The connected Slack user as the app shows it: name, workspace and photo.
struct SlackAccountInfo {
    QString name;
    QString team;
    std::optional<QUrl> photoURL;

    bool operator==(const SlackAccountInfo &) const = default;

    // Keys "name", "team" and, only when present, "photoURL" (the address text).
    QJsonObject toJSON() const;
    // Strict: name and team are required; a photo address must be a valid URL.
    static SlackAccountInfo fromJSON(const JSONReader &reader);
};

size_t qHash(const SlackAccountInfo &info, size_t seed = 0) noexcept;
