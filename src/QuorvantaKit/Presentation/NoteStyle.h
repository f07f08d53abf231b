#pragma once

#include "Models/NoteDiff.h"
#include "Presentation/NoteDocumentText.h"
#include "Presentation/Theme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <functional>
#include <vector>

// The look of the user's own words in a note: one teal colour, light and
// dark, and the styled text of an edited note. The colour is the only mark of
// user text; generated runs carry no format and take the colour of whatever
// shows them. Used from the main thread only.
namespace NoteStyle {

// A note's text with the ranges the user wrote. The colour is resolved when
// the formats are asked for, so a styled note kept in the cache follows a
// change of the colour scheme.
struct Styled {
    QString text;
    QList<NoteDocumentText::Range> userRanges;

    bool operator==(const Styled &other) const = default;

    // The format runs of a text layout or document: the foreground colour
    // `userColor()` over each user range, nothing else.
    QList<QTextLayout::FormatRange> formats() const;
};

// The user colour in a colour scheme.
QColor userColor(Theme::Scheme scheme);
// The user colour in the scheme the interface shows now.
QColor userColor();
// Where the current scheme comes from; the shared theme's unless set (tests
// set their own). An empty function restores the shared theme.
void setSchemeResolver(std::function<Theme::Scheme()> resolver);

// From this many characters on a note is drawn without glyph shaping where
// its scripts allow (Latin, Hangul, CJK ...): laying out a note of a hundred
// thousand characters with shaping takes longer than a frame several times
// over, without it a fraction of that. Kerning and ligatures are the price.
constexpr qsizetype unshapedLength = 10'000;
// Whether `text` has a character of a script that cannot be drawn unshaped:
// one whose letters join or change form (Arabic, Syriac, N'Ko ...), whose
// marks and vowels are placed or reordered by shaping (Hebrew, the Indic
// scripts, Thai, Tibetan, Khmer ...), or any script not known to do without.
bool needsShaping(QStringView text);
// Whether a note of this text is drawn unshaped: long, and no character
// needs shaping.
bool drawnUnshaped(QStringView text);
// The note font for `text`: `font`, unshaped when drawnUnshaped(text).
QFont noteFont(QFont font, QStringView text);
// `font` drawn without shaping.
QFont unshapedFont(QFont font);

// The styled text of a note from its runs: their texts joined in order.
Styled attributed(const std::vector<NoteDiff::Segment> &segments);

// The styled text of the edit `text` measured against the generated `base`,
// built once per distinct pair. At most 41 pairs are kept; the cache is
// emptied whole when a 42nd is added.
Styled cachedAttributed(const QString &base, const QString &text);

// How many pairs the cache holds now.
int cacheCount();
// Empties the cache.
void clearCache();

} // namespace NoteStyle
