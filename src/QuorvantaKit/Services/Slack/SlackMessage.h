#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class JSONReader;

// One public Slack message found for a prep note, as plain text.
struct SlackMessage {
    QString id;
    QString text;
    QString user;
    QString channel;
    // Whole seconds in UTC, the precision the record files keep.
    std::optional<QDateTime> date;
    std::optional<QUrl> permalink;

    bool operator==(const SlackMessage &) const = default;

    // One key per field, named as the field; an absent date or link is left out.
    QJsonObject toJSON() const;
    // Strict: the four texts are required; the date is an ISO 8601 instant.
    static SlackMessage fromJSON(const JSONReader &reader);
};

size_t qHash(const SlackMessage &message, size_t seed = 0) noexcept;
