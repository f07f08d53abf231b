/*
 * Digs the rate-limit reason and the message out of the body of a refused request. Each function
 * parses the body for itself and turns a DecodingError into its default answer, so an undecodable
 * body does not hide the HTTP failure being handled.
 */
#include "Services/Google/GoogleAPIErrors.h"

#include "Support/JSONReader.h"

#include <QCoreApplication>

namespace GoogleAPI {

// Each function reads only the members it needs, so a member of the wrong
// type spoils only the function that looks at it.

bool isRateLimit(const QByteArray &body)
{
    try {
        const JSONReader envelope = JSONReader::parse(body);
        const auto error = envelope.optional(QStringLiteral("error"));
        if (!error)
            return false;
        const auto items = error->optionalArray(QStringLiteral("errors"));
        if (!items)
            return false;
        bool limited = false;
        // The loop goes on after a match, so a later item that fails to decode still turns the
        // answer into false.
        for (const JSONReader &item : *items) {
            const auto reason = item.optionalString(QStringLiteral("reason"));
            if (reason && (*reason == QLatin1String("rateLimitExceeded") || *reason == QLatin1String("userRateLimitExceeded")))
                limited = true;
        }
        return limited;
    } catch (const DecodingError &) {
        return false;
    }
}

QString errorMessage(const QByteArray &body, qint64 status)
{
    try {
        const JSONReader envelope = JSONReader::parse(body);
        if (const auto error = envelope.optional(QStringLiteral("error")))
            if (const auto message = error->optionalString(QStringLiteral("message")))
                return *message;
    } catch (const DecodingError &) {
    }
    // Reached when the message is absent or the body cannot be decoded; status 502 gives "Google
    // API error (HTTP 502)." before translation.
    return QCoreApplication::translate("GoogleAPI", "Google API error (HTTP %1).").arg(status);
}

} // namespace GoogleAPI
