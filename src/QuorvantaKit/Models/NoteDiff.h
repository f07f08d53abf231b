#pragma once

#include "Models/NoteEdit.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Word-level comparison of a generated note with the user's edit of it: which
// runs of the edited text the user wrote, the user's own sentences, and
// carrying those sentences over to a regenerated note.
//
// Characters are user-perceived characters (grapheme clusters); tokens are
// compared by canonical equivalence, so a precomposed and a decomposed
// spelling of the same word match.
namespace NoteDiff {

struct Segment {
    QString text;
    bool isUser = false;

    bool operator==(const Segment &other) const = default;
};

// Above this many token pairs no comparison table is built; the texts are
// compared from the front and from the back only.
inline constexpr qint64 maxTablePairs = 1'500'000;

// Cuts a text into tokens that concatenate to it: runs of letters and
// numbers, runs of white space, and every other character on its own.
QStringList tokens(const QString &text);

// The edited text as runs marked by who wrote them; neighbouring runs always
// differ in the mark and together they are exactly `text`.
std::vector<Segment> segments(const QString &base, const QString &text);

// The sentences of `text` that hold at least two letters or numbers the user
// wrote, trimmed, in text order.
QStringList userSentences(const QString &base, const QString &text);

// The edit carried over to a new generated text: the new text followed by the
// user's sentences. Nothing when the edit holds no sentence of the user.
std::optional<NoteEdit> rebase(const NoteEdit &edit, const QString &newText);

} // namespace NoteDiff
