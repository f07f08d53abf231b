/*
 * Chooses the text of a note, the view that shows it and whether it must be folded, from plain
 * values alone.
 */
#include "Presentation/EditableNoteContent.h"

#include "Support/TextCut.h"

namespace EditableNoteContent {

QString displayed(const QString &base, const std::optional<NoteEdit> &edit)
{
    // An edit with empty text still wins over the base, so a cleared note shows the placeholder.
    return edit ? edit->text : base;
}

Presentation presentation(bool editing, const QString &displayedText)
{
    if (editing)
        return Presentation::editor;
    if (displayedText.isEmpty())
        return Presentation::placeholder;
    return Presentation::note;
}

bool isLong(const QString &text, int collapsedLines)
{
    // Widened to qsizetype before multiplying, so the product is not limited to int. With 3 lines
    // the limit is 114: 115 characters are long, 114 are not.
    if (TextCut::hasMoreCharactersThan(text, qsizetype(collapsedLines) * charactersPerLine))
        return true;
    return text.count(QLatin1Char('\n')) >= collapsedLines;
}

} // namespace EditableNoteContent
