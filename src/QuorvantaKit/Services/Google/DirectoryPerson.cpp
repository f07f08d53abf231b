/*
 * Converts a directory person to and from its saved JSON object. Absent name, title and department
 * are left out when writing, and reading leaves them absent again.
 */
#include "Services/Google/DirectoryPerson.h"

#include "Models/RecordJSON.h"
#include "Support/JSONReader.h"

QJsonObject DirectoryPerson::toJSON() const
{
    QJsonObject json;
    if (name)
        json.insert(QStringLiteral("name"), *name);
    RecordJSON::put(json, QStringLiteral("photoURL"), photoURL);
    if (title)
        json.insert(QStringLiteral("title"), *title);
    if (department)
        json.insert(QStringLiteral("department"), *department);
    return json;
}

DirectoryPerson DirectoryPerson::fromJSON(const JSONReader &json)
{
    DirectoryPerson person;
    json.toObject();
    person.name = json.optionalString(QStringLiteral("name"));
    // Read as every record file reads an address: only one whose saved form reads back the same.
    person.photoURL = RecordJSON::optionalURL(json, QStringLiteral("photoURL"));
    // A relative address such as "photos/a.png" has no scheme to load it by and is rejected. The
    // failure is raised on the member's own reader, not on the person's.
    if (person.photoURL && person.photoURL->isRelative())
        json.at(QStringLiteral("photoURL")).fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."));
    person.title = json.optionalString(QStringLiteral("title"));
    person.department = json.optionalString(QStringLiteral("department"));
    return person;
}
