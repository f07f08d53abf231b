/*
 * Builds a message from JSON and answers the two questions callers ask of it: its date and its
 * root headers. Reading keeps the date as the text received; it is parsed and range-checked at
 * each date() call.
 */
#include "Services/Google/GmailMessage.h"

#include <cmath>

GmailMessage GmailMessage::fromJSON(const JSONReader &json)
{
    GmailMessage message;
    message.id = json.string(QStringLiteral("id"));
    message.threadId = json.optionalString(QStringLiteral("threadId"));
    message.snippet = json.optionalString(QStringLiteral("snippet"));
    message.internalDate = json.optionalString(QStringLiteral("internalDate"));
    if (const auto payload = json.optional(QStringLiteral("payload")))
        message.payload = GmailPart::fromJSON(*payload);
    return message;
}

std::optional<QDateTime> GmailMessage::date() const
{
    if (!internalDate)
        return std::nullopt;
    bool ok = false;
    const double ms = internalDate->toDouble(&ok);
    // Only instants of years 1 to 9999: others have no stored form and would
    // spoil whatever record keeps the date.
    constexpr double firstMs = -62135596800000.0; // 0001-01-01T00:00:00Z
    constexpr double endMs = 253402300800000.0; // 10000-01-01T00:00:00Z
    if (!ok || !std::isfinite(ms) || ms < firstMs || ms >= endMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)), Qt::UTC);
}

std::optional<QString> GmailMessage::header(const QString &name) const
{
    if (!payload || !payload->headers)
        return std::nullopt;
    for (const auto &h : *payload->headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    return std::nullopt;
}
