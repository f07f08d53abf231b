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
    if (!ok || !std::isfinite(ms))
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
