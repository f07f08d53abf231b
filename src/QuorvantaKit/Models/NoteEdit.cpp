/*
 * Writes a note edit as one flat JSON object and reads it back; both directions spell out the same
 * keys, so a key changed in one must change in the other, or edits already stored no longer load.
 */
#include "Models/NoteEdit.h"

#include "Support/JSONReader.h"

QJsonObject NoteEdit::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("meetingID"), meetingID},
        {QStringLiteral("meetingTitle"), meetingTitle},
        {QStringLiteral("base"), base},
        {QStringLiteral("text"), text},
        {QStringLiteral("editedAt"), iso8601(editedAt)},
    };
}

NoteEdit NoteEdit::fromJSON(const JSONReader &reader)
{
    NoteEdit edit;
    edit.meetingID = reader.string(QStringLiteral("meetingID"));
    edit.meetingTitle = reader.string(QStringLiteral("meetingTitle"));
    edit.base = reader.string(QStringLiteral("base"));
    edit.text = reader.string(QStringLiteral("text"));
    edit.editedAt = reader.date(QStringLiteral("editedAt"));
    return edit;
}
