#pragma once

#include <QString>

#include <optional>
#include <utility>

struct sqlite3;

// Where a document's terms stand, answered by the trigram table itself
// without reading the document.
//
// install() adds the table function term_places(docs_fts, title_end,
// people_end) to a connection. For the row at hand it gives a blob of three
// 32-bit masks in native byte order (title, people, body): bit i is set when
// phrase i of the MATCH expression occurs at a place of norm that lies in the
// lower-cased title (offsets before title_end), in the lower-cased people
// (between title_end and people_end) or in the body (after people_end). The
// offsets are the trigram table's: one per scalar of norm. NULL when either
// end is NULL.
//
// A phrase found by the trigram table is the same text as the term in norm
// only up to the table's case folding; the two agree exactly when neither
// holds a scalar that folds to another one (foldsToItself). layout() gives the
// ends only for such a norm, and the search takes this way only for such terms.
namespace SearchTermPlaces {

// Registers term_places on the connection; false when the library has no FTS5.
bool install(sqlite3 *db);

// Whether the trigram table's case folding leaves the scalar as it is, as far
// as can be told: ASCII other than capitals, Hangul syllables, CJK ideographs,
// and any other scalar that is its own lower case and its own case fold.
// Capitals, letters with a second lower-case form (ſ, ς) and the scalars the
// library reads as a replacement character are not.
bool foldsToItself(char32_t scalar);
bool foldsToItself(const QString &text);

// Where the lower-cased title and people end in norm, counted in scalars, when
// norm is the lower-cased title, a space, the lower-cased people, a space and
// the body, and every scalar of it folds to itself; none otherwise.
std::optional<std::pair<int, int>> layout(const QString &title, const QString &people, const QString &norm);

} // namespace SearchTermPlaces
