#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class JSONReader;

// The signed-in Google account: its OAuth tokens, their expiry, the account's
// e-mail address and the granted scopes.
//
// Stored form: one JSON object with the field names as keys; "expiresAt" is a
// number of seconds (with fraction) since 2001-01-01 00:00:00 UTC; "email" and
// "idToken" are left out when absent.
struct GoogleCredential {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
    std::optional<QString> email;
    QStringList scopes;
    std::optional<QString> idToken;

    bool operator==(const GoogleCredential &) const = default;

    QJsonObject toJSON() const;
    QByteArray toJSONBytes() const;
    // Throws DecodingError for a missing required key or a value of another type.
    static GoogleCredential fromJSON(const JSONReader &reader);
    static GoogleCredential fromJSONBytes(const QByteArray &bytes);

    // 2001-01-01 00:00:00 UTC, the instant "expiresAt" counts from.
    static QDateTime referenceDate();
    static double referenceSeconds(const QDateTime &date);
    static QDateTime fromReferenceSeconds(double seconds);
};
