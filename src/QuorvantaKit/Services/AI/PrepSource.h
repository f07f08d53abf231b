#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class JSONReader;

// One mail or Slack message a prep note was made from, shown in the note's
// sources list (keyed by `id`).
struct PrepSource {
    enum class Kind { email, slack };

    // "e-" + the Gmail message id, or "s-" + the Slack message id.
    QString id;
    Kind kind = Kind::email;
    // The line shown for the source.
    QString title;
    // The Gmail thread link or the Slack permalink.
    std::optional<QUrl> url;

    bool operator==(const PrepSource &) const = default;

    // The stored text of a kind: "email" or "slack".
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString &raw);

    // Keys are the field names; "url" only when present.
    QJsonObject toJSON() const;
    // Strict: "id", "kind" and "title" are required, a kind other than
    // "email" or "slack" fails; "url" may be missing or null.
    static PrepSource fromJSON(const JSONReader &reader);
};

size_t qHash(const PrepSource &source, size_t seed = 0) noexcept;
