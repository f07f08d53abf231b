/*
 * Adds an SQL function to SQLite's full-text engine that tells in which part of a document each
 * phrase of a match occurs, and works out the boundaries that function needs. install() obtains
 * the engine's interface from a connection and registers termPlaces() there, so it has to run
 * before a query on that connection names the function. layout() yields the two boundaries as
 * scalar offsets, and refuses text in which case folding could make the engine's matches differ
 * from a plain comparison. termPlaces() then compares each occurrence with those boundaries.
 */
#include "Services/Search/SearchTermPlaces.h"

#include <QChar>

#include <sqlite3.h>

#include <cstring>

namespace {

// The part of the FTS5 extension interface that term_places uses, laid out as
// the library's fts5.h declares it (which the library's development package
// does not ship). Members after xPhraseNext are left out: the structure is
// only ever read through a pointer the library hands over.
struct Fts5Context;
struct Fts5PhraseIter {
    const unsigned char *a;
    const unsigned char *b;
};
// Members are reached by their position in the structure, so even the unused ones must keep their
// order and signatures.
struct Fts5ExtensionApi {
    int iVersion;
    void *(*xUserData)(Fts5Context *);
    int (*xColumnCount)(Fts5Context *);
    int (*xRowCount)(Fts5Context *, sqlite3_int64 *);
    int (*xColumnTotalSize)(Fts5Context *, int, sqlite3_int64 *);
    int (*xTokenize)(Fts5Context *, const char *, int, void *, int (*)(void *, int, const char *, int, int, int));
    int (*xPhraseCount)(Fts5Context *);
    int (*xPhraseSize)(Fts5Context *, int);
    int (*xInstCount)(Fts5Context *, int *);
    int (*xInst)(Fts5Context *, int, int *, int *, int *);
    sqlite3_int64 (*xRowid)(Fts5Context *);
    int (*xColumnText)(Fts5Context *, int, const char **, int *);
    int (*xColumnSize)(Fts5Context *, int, int *);
    int (*xQueryPhrase)(Fts5Context *, int, void *, int (*)(const Fts5ExtensionApi *, Fts5Context *, void *));
    int (*xSetAuxdata)(Fts5Context *, void *, void (*)(void *));
    void *(*xGetAuxdata)(Fts5Context *, int);
    int (*xPhraseFirst)(Fts5Context *, int, Fts5PhraseIter *, int *, int *);
    void (*xPhraseNext)(Fts5Context *, Fts5PhraseIter *, int *, int *);
};
using Fts5Function = void (*)(const Fts5ExtensionApi *, Fts5Context *, sqlite3_context *, int, sqlite3_value **);
// The two tokenizer entries are never called here; they are plain pointers that keep
// xCreateFunction in its place.
struct Fts5Api {
    int iVersion;
    void *xCreateTokenizer;
    void *xFindTokenizer;
    int (*xCreateFunction)(Fts5Api *, const char *, void *, Fts5Function, void (*)(void *));
};

// Walks the occurrences of each phrase and sorts them by offset. With title "abc" and people
// "kim", norm begins "abc kim " and the ends are 3 and 7: offsets 0 to 2 are title, 4 to 6 people,
// 8 onwards body, and the spaces at 3 and 7 set no bit.
void termPlaces(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *out, int count, sqlite3_value **values)
{
    if (count != 2 || sqlite3_value_type(values[0]) == SQLITE_NULL || sqlite3_value_type(values[1]) == SQLITE_NULL) {
        sqlite3_result_null(out);
        return;
    }
    const sqlite3_int64 titleEnd = sqlite3_value_int64(values[0]);
    const sqlite3_int64 peopleEnd = sqlite3_value_int64(values[1]);
    quint32 masks[3] = {0, 0, 0};
    const int phrases = api->xPhraseCount(fts);
    // A mask has 32 bits, so phrases from the 33rd on are not reported.
    for (int phrase = 0; phrase < phrases && phrase < 32; ++phrase) {
        const quint32 bit = 1u << phrase;
        Fts5PhraseIter iterator {};
        int column = -1;
        int offset = 0;
        // The engine signals the end of the occurrences with a negative column.
        for (api->xPhraseFirst(fts, phrase, &iterator, &column, &offset); column >= 0;
             api->xPhraseNext(fts, &iterator, &column, &offset)) {
            // A term holds no space, so a place lies wholly in one field.
            if (offset < titleEnd)
                masks[0] |= bit;
            else if (offset > titleEnd && offset < peopleEnd)
                masks[1] |= bit;
            else if (offset > peopleEnd)
                masks[2] |= bit;
            // Once the phrase is known in all three parts, further occurrences cannot change the
            // masks.
            if ((masks[0] & masks[1] & masks[2] & bit) != 0)
                break;
        }
    }
    // SQLite has to copy the masks, as they live on this function's stack.
    sqlite3_result_blob(out, masks, sizeof masks, SQLITE_TRANSIENT);
}

} // namespace

namespace SearchTermPlaces {

bool install(sqlite3 *db)
{
    Fts5Api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    // Preparing fails when the connection has no fts5() function, which is how a library without
    // FTS5 shows itself.
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    // FTS5 writes its interface pointer through this address during the step, and does so only if
    // the type string matches exactly.
    sqlite3_bind_pointer(statement, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (!api || api->iVersion < 2)
        return false;
    return api->xCreateFunction(api, "term_places", nullptr, &termPlaces, nullptr) == SQLITE_OK;
}

bool foldsToItself(char32_t scalar)
{
    if (scalar < 0x80)
        return scalar != 0 && !(scalar >= 'A' && scalar <= 'Z');
    if ((scalar >= 0xAC00 && scalar <= 0xD7A3) || (scalar >= 0x4E00 && scalar <= 0x9FFF))
        return true;
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || (scalar >= 0xFFFD && scalar <= 0xFFFF))
        return false;
    // Both tests are needed: ſ is its own lower case, yet folds to s.
    return QChar::toLower(scalar) == scalar && QChar::toCaseFolded(scalar) == scalar;
}

bool foldsToItself(const QString &text)
{
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    // Joins surrogate pairs before testing; a lone surrogate is tested as it stands and makes the
    // whole text fail. Empty text passes.
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = data[i].unicode();
        if (data[i].isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(data[i], data[i + 1]);
            ++i;
        }
        if (!foldsToItself(scalar))
            return false;
    }
    return true;
}

std::optional<std::pair<int, int>> layout(const QString &title, const QString &people, const QString &norm)
{
    const QString loweredTitle = title.toLower();
    const QString loweredPeople = people.toLower();
    const qsizetype peopleStart = loweredTitle.size() + 1;
    const qsizetype peopleEnd = peopleStart + loweredPeople.size();
    // The length test comes first because it guarantees that the separators indexed after it
    // exist. These positions count UTF-16 units, as QString does.
    if (norm.size() <= peopleEnd || !norm.startsWith(loweredTitle) || norm[loweredTitle.size()] != QLatin1Char(' ')
        || QStringView(norm).mid(peopleStart, loweredPeople.size()) != loweredPeople || norm[peopleEnd] != QLatin1Char(' '))
        return std::nullopt;
    if (!foldsToItself(norm))
        return std::nullopt;
    // In scalars: a pair of surrogates is one.
    const auto scalars = [](QStringView text) {
        // Dropping low surrogates counts each pair once: a title of one surrogate pair and one
        // letter has 3 units but 2 scalars.
        qsizetype count = text.size();
        for (const QChar c : text)
            if (c.isLowSurrogate())
                --count;
        return count;
    };
    const qsizetype titleEnd = scalars(loweredTitle);
    return std::pair(static_cast<int>(titleEnd), static_cast<int>(titleEnd + 1 + scalars(loweredPeople)));
}

} // namespace SearchTermPlaces
