/*
 * Converts a credential to compact JSON bytes and back. Writing passes through toJSON() and
 * reading through fromJSON(), so a key changed in one must change in the other, or stored items no
 * longer decode. Both directions count time from the same reference instant, in seconds with a
 * millisecond fraction.
 */
#include "Auth/GoogleCredential.h"

#include "Support/JSONReader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

QDateTime GoogleCredential::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double GoogleCredential::referenceSeconds(const QDateTime &date)
{
    // Dividing by 1000.0 keeps the milliseconds: 1500 ms after the reference gives 1.5, and an
    // earlier date gives a negative number.
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime GoogleCredential::fromReferenceSeconds(double seconds)
{
    // Rounds instead of truncating, so a product that lands just below 1500 still gives 1500 ms.
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QJsonObject GoogleCredential::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("accessToken"), accessToken);
    object.insert(QStringLiteral("refreshToken"), refreshToken);
    object.insert(QStringLiteral("expiresAt"), referenceSeconds(expiresAt));
    if (email)
        object.insert(QStringLiteral("email"), *email);
    object.insert(QStringLiteral("scopes"), QJsonArray::fromStringList(scopes));
    if (idToken)
        object.insert(QStringLiteral("idToken"), *idToken);
    return object;
}

QByteArray GoogleCredential::toJSONBytes() const
{
    return QJsonDocument(toJSON()).toJson(QJsonDocument::Compact);
}

GoogleCredential GoogleCredential::fromJSON(const JSONReader &reader)
{
    GoogleCredential credential;
    credential.accessToken = reader.string(QStringLiteral("accessToken"));
    credential.refreshToken = reader.string(QStringLiteral("refreshToken"));
    const double seconds = reader.number(QStringLiteral("expiresAt"));
    // Must precede the conversion: 1e13 seconds become 1e16 milliseconds, which still fit a
    // qint64, while NaN or a far larger number has no valid rounded value.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e13)
        reader.at(QStringLiteral("expiresAt")).fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Date out of range."));
    credential.expiresAt = fromReferenceSeconds(seconds);
    credential.email = reader.optionalString(QStringLiteral("email"));
    for (const auto &item : reader.array(QStringLiteral("scopes")))
        credential.scopes.append(item.toString());
    credential.idToken = reader.optionalString(QStringLiteral("idToken"));
    return credential;
}

GoogleCredential GoogleCredential::fromJSONBytes(const QByteArray &bytes)
{
    return fromJSON(JSONReader::parse(bytes));
}
