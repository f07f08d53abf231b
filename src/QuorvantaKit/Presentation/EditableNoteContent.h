#pragma once

#include "Models/NoteEdit.h"

#include <QString>

#include <optional>

// What the editable note shows, decided without a widget.
namespace EditableNoteContent {

enum class Presentation { editor, placeholder, note };

// How many characters one collapsed line is reckoned to hold.
inline constexpr int charactersPerLine = 38;

// The text shown: the saved edit's text when there is an edit, else the base.
QString displayed(const QString &base, const std::optional<NoteEdit> &edit);

// Which presentation to show: the editor while editing, the placeholder when
// there is nothing to show, else the note.
Presentation presentation(bool editing, const QString &displayedText);

// A note is long (it gets More/Less) when it holds more characters than
// `collapsedLines` lines of 38, or at least `collapsedLines` line breaks.
bool isLong(const QString &text, int collapsedLines);

} // namespace EditableNoteContent
