/*
 * Adds optional fields to a record's JSON when they hold a value, and reads links back through one
 * strict check shared by required and optional fields.
 */
#include "Models/RecordJSON.h"

#include "Models/URLText.h"
#include "Support/JSONReader.h"

namespace RecordJSON {

void put(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject &object, const QString &key, const std::optional<QUrl> &value)
{
    if (value)
        object.insert(key, URLText::write(*value));
}

namespace {

QUrl readURL(const JSONReader &value)
{
    const auto url = URLText::read(value.toString());
    // The dereference below relies on this call not returning, since `url` is empty here.
    if (!url)
        value.fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."));
    return *url;
}

} // namespace

QUrl url(const JSONReader &reader, const QString &key)
{
    return readURL(reader.at(key));
}

std::optional<QUrl> optionalURL(const JSONReader &reader, const QString &key)
{
    // A link that is present but malformed fails here too, rather than counting as absent.
    if (auto value = reader.optional(key))
        return readURL(*value);
    return std::nullopt;
}

} // namespace RecordJSON
