#pragma once

#include "Services/Google/DirectoryPerson.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <map>
#include <optional>

// The organisation directory as read at one time (people.json): lower-case
// e-mail address to person, and the account it was read for.
struct DirectorySnapshot {
    static constexpr qint64 currentVersion = 2;

    std::optional<qint64> version;
    QDateTime loadedAt;
    std::map<QString, DirectoryPerson> people;
    // Log::ref of the lower-case e-mail of the account the directory was read
    // for; absent when that account has no e-mail.
    std::optional<QString> account;

    bool operator==(const DirectorySnapshot &) const = default;
    QJsonObject toJSON() const;
    static DirectorySnapshot fromJSON(const JSONReader &json);
};
