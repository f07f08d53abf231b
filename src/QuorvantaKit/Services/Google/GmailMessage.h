#pragma once

#include "Services/Google/GmailPart.h"

#include <QDateTime>

// One Gmail message fetched by id ("full" or "metadata" format). Only "id" is
// required; other members are read when present.
struct GmailMessage {
    QString id;
    std::optional<QString> threadId;
    std::optional<QString> snippet;
    // Milliseconds since 1970 written in decimal.
    std::optional<QString> internalDate;
    std::optional<GmailPart> payload;

    bool operator==(const GmailMessage &) const = default;

    static GmailMessage fromJSON(const JSONReader &json);

    // The internal date as an instant (fractions of a second kept); absent when
    // missing or not a number.
    std::optional<QDateTime> date() const;
    // The value of the first root-part header with this name, compared without regard to case.
    std::optional<QString> header(const QString &name) const;
};
