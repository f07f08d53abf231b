#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The metadata of one message: sender, subject, date and Gmail's excerpt.
struct GmailMetadata {
    QString from;
    QString subject;
    std::optional<QDateTime> date;
    QString snippet;

    bool operator==(const GmailMetadata &) const = default;
};
