/*
 * Converts a prep source to and from its stored JSON and hashes it. The two kind functions are
 * inverses, so the text toJSON writes is the text fromJSON reads back; a new kind has to be added
 * to both.
 */
#include "Services/AI/PrepSource.h"

#include "Models/RecordJSON.h"
#include "Support/JSONReader.h"

#include <QHashFunctions>

QString PrepSource::rawValue(Kind kind)
{
    return kind == Kind::slack ? QStringLiteral("slack") : QStringLiteral("email");
}

std::optional<PrepSource::Kind> PrepSource::kindFromRaw(const QString &raw)
{
    if (raw == u"email")
        return Kind::email;
    if (raw == u"slack")
        return Kind::slack;
    return std::nullopt;
}

QJsonObject PrepSource::toJSON() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("kind"), rawValue(kind)},
                       {QStringLiteral("title"), title}};
    RecordJSON::put(object, QStringLiteral("url"), url);
    return object;
}

PrepSource PrepSource::fromJSON(const JSONReader &reader)
{
    PrepSource source;
    source.id = reader.string(QStringLiteral("id"));
    const JSONReader kind = reader.at(QStringLiteral("kind"));
    const auto parsed = kindFromRaw(kind.toString());
    // An unknown kind is reported against the "kind" reader rather than the whole object. The
    // dereference after this relies on fail() not returning.
    if (!parsed)
        kind.fail(DecodingError::Kind::dataCorrupted,
                  QStringLiteral("Cannot initialize Kind from invalid String value %1").arg(kind.toString()));
    source.kind = *parsed;
    source.title = reader.string(QStringLiteral("title"));
    source.url = RecordJSON::optionalURL(reader, QStringLiteral("url"));
    return source;
}

size_t qHash(const PrepSource &source, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, source.id);
    seed = combine(seed, static_cast<int>(source.kind));
    seed = combine(seed, source.title);
    // Whether a url is present is hashed on its own, then its encoded text. Each field that takes
    // part in equality is mixed in, so equal sources hash alike.
    seed = combine(seed, source.url.has_value());
    if (source.url)
        seed = combine(seed, source.url->toString(QUrl::FullyEncoded));
    return seed;
}
