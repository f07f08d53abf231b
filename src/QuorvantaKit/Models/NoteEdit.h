#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class JSONReader;

// The user's edit of a generated prep note: the generated text it was made on
// and the edited text. Kept per meeting id in notes.json.
struct NoteEdit {
    QString meetingID;
    QString meetingTitle;
    QString base;
    QString text;
    QDateTime editedAt;

    bool operator==(const NoteEdit &other) const = default;

    // One JSON object with the field names as keys; editedAt in the record
    // files' date form (ISO 8601, UTC, whole seconds).
    QJsonObject toJSON() const;
    // Every key is required; fails with a DecodingError naming the bad key.
    static NoteEdit fromJSON(const JSONReader &reader);
};
