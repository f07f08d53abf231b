/*
 * Converts a mail excerpt to and from JSON and hashes it for use in Qt containers. The date is the
 * only optional member; the others are written each time and read as plain strings.
 */
#include "Services/Google/EmailSnippet.h"

QJsonObject EmailSnippet::toJSON() const
{
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("threadID"), threadID},
                     {QStringLiteral("from"), from},
                     {QStringLiteral("subject"), subject},
                     {QStringLiteral("body"), body}};
    // Converted to UTC first so the text ends in "Z", as in "2024-05-01T10:00:00.123Z", which is
    // the form fromJSON() accepts.
    if (date)
        json.insert(QStringLiteral("date"), date->toUTC().toString(Qt::ISODateWithMs));
    return json;
}

EmailSnippet EmailSnippet::fromJSON(const JSONReader &json)
{
    EmailSnippet snippet;
    snippet.id = json.string(QStringLiteral("id"));
    snippet.threadID = json.string(QStringLiteral("threadID"));
    snippet.from = json.string(QStringLiteral("from"));
    snippet.subject = json.string(QStringLiteral("subject"));
    // The excerpt keeps the mail's milliseconds, so it reads its own wider form.
    if (const auto date = json.optional(QStringLiteral("date"))) {
        const QDateTime read = QDateTime::fromString(date->toString(), Qt::ISODateWithMs);
        // A date without a zone would be read as local time and mean another instant on another
        // machine, so anything not in UTC is refused.
        if (!read.isValid() || read.timeSpec() != Qt::UTC)
            date->fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Expected date string to be ISO8601-formatted."));
        snippet.date = read;
    }
    snippet.body = json.string(QStringLiteral("body"));
    return snippet;
}

size_t qHash(const EmailSnippet &snippet, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, snippet.id);
    seed = combine(seed, snippet.threadID);
    seed = combine(seed, snippet.from);
    seed = combine(seed, snippet.subject);
    // Hashing the presence first keeps an absent date distinct from one at the epoch, whose value
    // is 0.
    seed = combine(seed, snippet.date.has_value());
    if (snippet.date)
        seed = combine(seed, snippet.date->toMSecsSinceEpoch());
    seed = combine(seed, snippet.body);
    return seed;
}
