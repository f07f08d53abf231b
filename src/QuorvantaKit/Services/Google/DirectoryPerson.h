#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class JSONReader;

// One person of the organisation directory, as kept in people.json.
struct DirectoryPerson {
    std::optional<QString> name;
    std::optional<QUrl> photoURL;
    std::optional<QString> title;
    std::optional<QString> department;

    bool operator==(const DirectoryPerson &) const = default;
    QJsonObject toJSON() const;
    static DirectoryPerson fromJSON(const JSONReader &json);
};
