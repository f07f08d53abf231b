#include "Services/Google/DirectoryPerson.h"

#include "Support/JSONReader.h"

QJsonObject DirectoryPerson::toJSON() const
{
    QJsonObject json;
    if (name)
        json.insert(QStringLiteral("name"), *name);
    if (photoURL)
        // Encoded form: the decoded one ("%20" as a blank) would not read back.
        json.insert(QStringLiteral("photoURL"), photoURL->toString(QUrl::FullyEncoded));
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
    if (const auto photo = json.optionalString(QStringLiteral("photoURL"))) {
        const QUrl url(*photo, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            json.at(QStringLiteral("photoURL")).fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."));
        person.photoURL = url;
    }
    person.title = json.optionalString(QStringLiteral("title"));
    person.department = json.optionalString(QStringLiteral("department"));
    return person;
}
