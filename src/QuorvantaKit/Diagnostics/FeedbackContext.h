#pragma once

#include <QMap>
#include <QString>

#include <optional>

// What a rating or a feedback message refers to: the screen or feature key,
// that screen's details, and the rating event that led to the feedback.
struct FeedbackContext {
    QString feature;
    QMap<QString, QString> fields;
    // Present only when a thumbs-down started the feedback.
    std::optional<QString> ratingEventID;

    bool operator==(const FeedbackContext &) const = default;
};
