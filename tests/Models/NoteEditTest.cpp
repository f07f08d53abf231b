/*
 * Checks that a NoteEdit comes back equal after being written to JSON bytes and parsed again, and
 * that decoding refuses an object with a key missing or with a number as its text.
 */
#include "Models/NoteEdit.h"

#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

TEST(NoteEdit, JSONRoundTripWithWholeSecondDates)
{
    const NoteEdit edit{"primary|e1", "Budget sync", "Generated.", "Generated. Mine.",
                        QDateTime(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC)};
    const QJsonObject json = edit.toJSON();
    EXPECT_EQ(json.value("editedAt").toString(), "2025-03-04T09:30:00Z");
    // QJsonObject returns its keys sorted, so this list must stay alphabetical; it also fails if a
    // key is added or renamed.
    EXPECT_EQ(json.keys(), (QStringList{"base", "editedAt", "meetingID", "meetingTitle", "text"}));

    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    EXPECT_EQ(NoteEdit::fromJSON(JSONReader::parse(bytes)), edit);
}

TEST(NoteEdit, EveryKeyIsRequired)
{
    const QJsonObject full = NoteEdit{"id", "title", "b", "t", QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}.toJSON();
    // Looping over the encoded keys brings a newly added field under this test by itself.
    for (const QString &key : full.keys()) {
        QJsonObject missing = full;
        missing.remove(key);
        try {
            NoteEdit::fromJSON(JSONReader(missing));
            ADD_FAILURE() << "decoded without " << key.toStdString();
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.path(), key);
        }
    }
    QJsonObject wrongType = full;
    wrongType.insert("text", 3);
    EXPECT_THROW(NoteEdit::fromJSON(JSONReader(wrongType)), DecodingError);
}
