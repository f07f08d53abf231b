#pragma once

#include "Support/JSONReader.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// The excerpt of one mail as the mailbox client builds it. Equality and
// hashing cover all six fields; a missing date differs from every present one.
struct EmailSnippet {
    QString id;
    QString threadID;
    QString from;
    QString subject;
    std::optional<QDateTime> date;
    // Cleaned plain text, at most 1,200 characters followed by "…" when cut.
    QString body;

    bool operator==(const EmailSnippet &) const = default;

    // Keys are the field names; "date" (ISO 8601 with milliseconds) only when present.
    QJsonObject toJSON() const;
    static EmailSnippet fromJSON(const JSONReader &json);
};

size_t qHash(const EmailSnippet &snippet, size_t seed = 0);
