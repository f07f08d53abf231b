// The search of SearchDatabase: the plain candidate statement with ranking
// over whole rows, and the lean search that gives the same hits reading only
// what ranking needs.
#include "Services/Search/SearchDatabase.h"

#include "Services/Search/SearchQuery.h"
#include "Services/Search/SearchStatement.h"
#include "Services/Search/SearchTermPlaces.h"
#include "Support/Log.h"

#include <QHash>
#include <QSet>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Kind = SearchIndex::Kind;

void logPrepareFailure(int rc)
{
    Log::shared().write(Log::Level::error, Log::Category::app, QStringLiteral("search.sql_failed"), std::nullopt,
                        {{QStringLiteral("op"), QStringLiteral("search.prepare")}, {QStringLiteral("rc"), rc}});
}

// A document from the columns id, kind, meeting_id, title, body, people, at.
SearchIndex::Doc readDoc(const SearchStatement &row)
{
    SearchIndex::Doc doc;
    doc.id = row.text(0);
    doc.kind = row.isNull(1) ? Kind::meeting : SearchIndex::kindFromRaw(row.text(1));
    if (!row.isNull(2))
        doc.meetingID = row.text(2);
    doc.title = row.text(3);
    doc.body = row.text(4);
    doc.people = row.text(5);
    doc.at = SearchStatement::date(row.real(6));
    return doc;
}

Kind kindOfBytes(const QByteArray &raw, bool isNull)
{
    if (isNull)
        return Kind::meeting;
    if (raw == "prep")
        return Kind::prep;
    if (raw == "note")
        return Kind::note;
    if (raw == "brief")
        return Kind::brief;
    return Kind::meeting;
}

// Whether the needle occurs in the bytes. Positions where the needle's first
// and last bytes both stand are found 16 at a time and only those are
// compared whole: several times faster than memmem on text whose first byte
// is common (Hangul syllables share a few lead bytes).
bool containsBytes(const char *data, qsizetype size, const QByteArray &needle)
{
    const qsizetype length = needle.size();
    if (length == 0)
        return true;
    if (!data || size < length)
        return false;
    const char *text = needle.constData();
    if (length == 1)
        return std::memchr(data, text[0], static_cast<size_t>(size)) != nullptr;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(text[0]);
    const __m128i last = _mm_set1_epi8(text[length - 1]);
    for (; i + length - 1 + 16 <= size; i += 16) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + length - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atLast, last))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(data + i + bit + 1, text + 1, static_cast<size_t>(length - 2)) == 0)
                return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + length <= size; ++i)
        if (data[i] == text[0] && std::memcmp(data + i, text, static_cast<size_t>(length)) == 0)
            return true;
    return false;
}

// Bit i set when needles[i] occurs in the bytes.
quint32 needlesIn(const char *data, qsizetype size, const std::vector<QByteArray> &needles)
{
    quint32 bits = 0;
    for (size_t t = 0; t < needles.size(); ++t)
        if (containsBytes(data, size, needles[t]))
            bits |= 1u << t;
    return bits;
}

// Where norm's lower-cased copy of `text` ends when norm holds it at `at`, for
// text whose lower-casing is known byte by byte: ASCII (A-Z lowered) and
// Hangul syllables (no case). -1 when norm holds something else there, -2 for
// text with any other character.
qsizetype matchLowered(const char *norm, qsizetype normSize, qsizetype at, const char *text, qsizetype size)
{
    for (qsizetype i = 0; i < size;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            const char lowered = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : static_cast<char>(byte);
            if (at >= normSize || norm[at] != lowered)
                return -1;
            ++at;
            ++i;
            continue;
        }
        if (byte < 0xE0 || byte > 0xEF || i + 3 > size || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80
            || (static_cast<unsigned char>(text[i + 2]) & 0xC0) != 0x80)
            return -2;
        const char32_t scalar = (static_cast<char32_t>(byte & 0x0F) << 12)
            | (static_cast<char32_t>(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6)
            | static_cast<char32_t>(static_cast<unsigned char>(text[i + 2]) & 0x3F);
        if (scalar < 0xAC00 || scalar > 0xD7A3)
            return -2;
        if (at + 3 > normSize || std::memcmp(norm + at, text + i, 3) != 0)
            return -1;
        at += 3;
        i += 3;
    }
    return at;
}

// Where the lowered title and the lowered people end in norm, when norm starts
// with the lowered title, a space, the lowered people and a space (as every
// row this index writes does); none otherwise.
std::optional<std::pair<qsizetype, qsizetype>> fieldEnds(const char *norm, qsizetype normSize, const QByteArray &title,
                                                         const QByteArray &people)
{
    const auto spaceAt = [&](qsizetype at) { return at >= 0 && at < normSize && norm[at] == ' '; };
    const qsizetype titleEnd = matchLowered(norm, normSize, 0, title.constData(), title.size());
    if (titleEnd == -1 || (titleEnd >= 0 && !spaceAt(titleEnd)))
        return std::nullopt;
    if (titleEnd >= 0) {
        const qsizetype peopleEnd = matchLowered(norm, normSize, titleEnd + 1, people.constData(), people.size());
        if (peopleEnd >= 0)
            return spaceAt(peopleEnd) ? std::optional(std::pair(titleEnd, peopleEnd)) : std::nullopt;
        if (peopleEnd == -1)
            return std::nullopt;
    }
    // Text whose lower-casing needs the full tables.
    const QByteArray loweredTitle = QString::fromUtf8(title).toLower().toUtf8();
    const QByteArray loweredPeople = QString::fromUtf8(people).toLower().toUtf8();
    const qsizetype peopleStart = loweredTitle.size() + 1;
    const qsizetype peopleEnd = peopleStart + loweredPeople.size();
    if (peopleEnd + 1 > normSize || std::memcmp(norm, loweredTitle.constData(), loweredTitle.size()) != 0
        || norm[loweredTitle.size()] != ' ' || std::memcmp(norm + peopleStart, loweredPeople.constData(), loweredPeople.size()) != 0
        || norm[peopleEnd] != ' ')
        return std::nullopt;
    return std::pair(loweredTitle.size(), peopleEnd);
}

// One document as the lean search sees it: what orders, groups and scores it.
struct Row {
    sqlite3_int64 rowid = 0;
    QByteArray id; // UTF-8: SQLite orders text by its bytes
    bool idIsNull = false;
    QByteArray meeting;
    bool hasMeeting = false;
    Kind kind = Kind::meeting;
    double at = 0; // seconds since 1970, as stored
    quint32 title = 0; // bit i: the lower-cased title holds terms[i]
    quint32 people = 0;
    quint32 body = 0;
    bool seed = false; // the row itself holds a term
    bool fromText = false; // score from the columns: norm is not the lower-cased columns, or is missing
};

// A row from the columns rowid, id, kind, meeting_id, at.
Row rowFrom(const SearchStatement &statement)
{
    Row row;
    row.rowid = statement.integer(0);
    row.idIsNull = statement.isNull(1);
    row.id = statement.bytes(1);
    row.kind = kindOfBytes(statement.raw(2), statement.isNull(2));
    row.hasMeeting = !statement.isNull(3);
    row.meeting = statement.bytes(3);
    row.at = statement.real(4);
    return row;
}

QByteArray quoted(const QByteArray &phrase)
{
    QByteArray out = phrase;
    out.replace('"', "\"\"");
    return '"' + out + '"';
}

// Beyond this many trigrams for its short terms, a search scans instead.
constexpr qsizetype maxTrigrams = 4000;

// An FTS5 expression that offers every row whose norm holds a term at a place
// where a trigram starts: a term of 3 scalars or more as its own phrase, a
// shorter one as each trigram of the table that starts with it (the table's
// trigrams are folded; a term that folds to itself starts the folded trigram
// of each of its places). Empty when no trigram starts so; none when the list
// cannot be read or the short terms start too many trigrams.
std::optional<QByteArray> coveringExpression(sqlite3 *db, const QStringList &terms, int &rc)
{
    QByteArrayList phrases;
    SearchStatement vocabulary(db, "SELECT term FROM temp.docs_vocab WHERE term >= ?");
    rc = vocabulary.prepareCode();
    if (!vocabulary.ok())
        return std::nullopt;
    for (const QString &term : terms) {
        const QByteArray utf8 = term.toUtf8();
        if (term.toUcs4().size() >= 3) {
            phrases << quoted(utf8);
            continue;
        }
        sqlite3_reset(vocabulary.get());
        vocabulary.bindBytes(1, utf8);
        while ((rc = sqlite3_step(vocabulary.get())) == SQLITE_ROW) {
            const QByteArray trigram = vocabulary.raw(0);
            if (!trigram.startsWith(utf8))
                break;
            if (phrases.size() >= maxTrigrams)
                return std::nullopt;
            phrases << quoted(trigram);
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return std::nullopt;
    }
    rc = SQLITE_OK;
    return phrases.join(" OR ");
}

} // namespace

bool SearchDatabase::usesSubstringIndex(const QStringList &terms)
{
    // Trigrams need three scalars; a shorter term could only be found by the scan.
    return std::all_of(terms.begin(), terms.end(), [](const QString &term) { return term.toUcs4().size() >= 3; });
}

QByteArray SearchDatabase::candidateSQL(int termCount, bool useIndex)
{
    QByteArrayList conditions;
    for (int i = 0; i < termCount; ++i)
        conditions << QByteArrayLiteral("instr(coalesce(norm, lower(title || ' ' || people || ' ' || body)), ?) > 0");
    const QByteArray prefix = useIndex ? QByteArrayLiteral("rowid IN (SELECT rowid FROM docs_fts WHERE docs_fts MATCH ?\n"
                                                           "          UNION ALL SELECT rowid FROM docs WHERE norm IS NULL) AND")
                                       : QByteArray();
    // A row is a candidate when it matches a term; every other document of its
    // meeting comes along with it. Rows without norm always meet the instr test.
    return QByteArrayLiteral("WITH matched AS (\n    SELECT id, meeting_id FROM docs WHERE ") + prefix + QByteArrayLiteral(" (")
        + conditions.join(" OR ")
        + QByteArrayLiteral(")\n)\n"
                            "SELECT id, kind, meeting_id, title, body, people, at FROM docs\n"
                            "WHERE id IN (SELECT id FROM matched)\n"
                            "   OR meeting_id IN (SELECT meeting_id FROM matched WHERE meeting_id IS NOT NULL)\n"
                            "ORDER BY at DESC, id");
}

QString SearchDatabase::matchExpression(const QStringList &terms)
{
    QStringList phrases;
    phrases.reserve(terms.size());
    for (QString term : terms)
        phrases << QLatin1Char('"') + term.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return phrases.join(QStringLiteral(" OR "));
}

// Whether the lean search finds exactly what the candidate statement and
// ranking find for these terms. Both look for a term in norm; ranking looks in
// the title, the people and each body apart: the same places as long as no
// term holds the space that norm puts between them. A term that is not valid
// text is left to the plain way.
bool SearchDatabase::leanSearchFits(const QStringList &terms)
{
    if (terms.size() > 32)
        return false;
    for (const QString &term : terms) {
        if (term.isEmpty() || term.contains(QLatin1Char(' ')) || QString::fromUtf8(term.toUtf8()) != term)
            return false;
    }
    return true;
}

QList<SearchIndex::Hit> SearchDatabase::searchOpen(sqlite3 *db, const QStringList &terms, int limit, const QDateTime &now,
                                                   bool reference)
{
    if (reference || !leanSearchFits(terms))
        return plainSearch(db, terms, limit, now);
    return leanSearch(db, terms, limit, now);
}

QList<SearchIndex::Hit> SearchDatabase::plainSearch(sqlite3 *db, const QStringList &terms, int limit, const QDateTime &now)
{
    const bool useIndex = m_hasSubstringIndex && usesSubstringIndex(terms);
    SearchStatement statement(db, candidateSQL(static_cast<int>(terms.size()), useIndex));
    if (!statement.ok()) {
        note(statement.prepareCode());
        logPrepareFailure(statement.prepareCode());
        return {};
    }
    int parameter = 1;
    if (useIndex)
        statement.bind(parameter++, matchExpression(terms));
    for (const QString &term : terms)
        statement.bind(parameter++, term);
    QList<SearchIndex::Doc> docs;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        docs << readDoc(statement);
    note(rc);
    return SearchQuery::rank(docs, terms, limit, now);
}

// The lean search, in four steps:
// 1. The rows that hold a term, with which terms their title, people and body
//    hold. When every term is long enough for the trigram table and folds to
//    itself, the table's MATCH is exact and term_places says where each term
//    stands: only the narrow table docs_keys is read beside it. Otherwise the
//    places are read from norm (the lower-cased title, people and body) of
//    the rows the trigram table offers (for terms shorter than a trigram, the
//    rows of the trigrams they start and of the norms that end in them), or
//    of every row; rows without norm through the candidate statement's own test.
// 2. Their groups: each matching meeting and each matching document without
//    one. A document without a term adds nothing to a score, so each group's
//    score is known up to its title and its date.
// 3. Groups are read whole (id, kind and date of the other documents, from
//    the narrow table) and scored as SearchQuery::rank scores them, best bound
//    first, until no group left can reach the best `limit` scores.
// 4. The whole documents of the best groups only, made into hits.
QList<SearchIndex::Hit> SearchDatabase::leanSearch(sqlite3 *db, const QStringList &terms, int limit, const QDateTime &now)
{
    const bool useIndex = m_hasSubstringIndex && usesSubstringIndex(terms);
    std::vector<QByteArray> needles;
    for (const QString &term : terms)
        needles.push_back(term.toUtf8());
    // One read transaction for all the statements: one snapshot, and the locks
    // taken once rather than for each of the many lookups.
    const bool inTransaction = exec(db, "BEGIN");
    const auto end = qScopeGuard([&] {
        if (inTransaction)
            exec(db, "COMMIT");
    });

    // Terms shorter than a trigram: the rows that may hold them are the rows
    // of the trigrams they start, and the rows whose norm ends in them (the
    // narrow table's tail); read whole and tested like the scan's. Without the
    // narrow table, or for a term that does not fold to itself, every row is scanned.
    // With the narrow table, terms of 3 scalars or more that fold to themselves
    // are placed by the trigram table (term_places, below); when there are
    // shorter terms too, only the rows the shorter ones offer are read whole.
    QStringList longTerms;
    std::vector<int> longIndexes; // the place of each of longTerms in terms
    for (qsizetype t = 0; t < terms.size(); ++t) {
        if (terms[t].toUcs4().size() >= 3) {
            longTerms << terms[t];
            longIndexes.push_back(static_cast<int>(t));
        }
    }
    const bool longPlacedByIndex = m_hasSubstringIndex && m_hasKeys && !longTerms.isEmpty()
        && std::all_of(longTerms.begin(), longTerms.end(), [](const QString &term) { return SearchTermPlaces::foldsToItself(term); });
    std::optional<QByteArray> covering;
    if (!useIndex && m_hasSubstringIndex && m_hasKeys
        && std::all_of(terms.begin(), terms.end(), [](const QString &term) {
               return term.toUcs4().size() >= 3 || SearchTermPlaces::foldsToItself(term);
           })) {
        QStringList covered;
        for (const QString &term : terms)
            if (!longPlacedByIndex || term.toUcs4().size() < 3)
                covered << term;
        int rc = SQLITE_OK;
        covering = coveringExpression(db, covered, rc);
        note(rc);
    }
    // Whether the rows read are those the trigram table offered, not every row.
    const bool narrowed = useIndex || covering.has_value();

    std::vector<Row> rows;
    rows.reserve(4096);
    std::unordered_map<sqlite3_int64, size_t> known; // rowid -> index in rows
    bool anyLegacy = false; // a row without norm exists
    QSet<QByteArray> legacyMeetings; // the meetings they belong to
    QHash<QByteArray, bool> seedMeetings;
    const auto failed = [&](const SearchStatement &statement) {
        note(statement.prepareCode());
        logPrepareFailure(statement.prepareCode());
        return QList<SearchIndex::Hit>();
    };

    // 1. Rows with norm.
    // Which terms the title, the people and the body of a row hold, from their
    // places in norm; a row whose norm is not laid out so is scored from its
    // columns later. The trigram table offers rows that almost all hold a
    // term, so the places are found first; the scan first looks whether norm
    // holds any term at all. Columns 0 to 4 of the statement are rowid, id,
    // kind, meeting_id and at.
    const auto fromNorm = [&](const SearchStatement &statement, const char *norm, qsizetype normSize, const QByteArray &title,
                              const QByteArray &people) {
        std::optional<std::pair<qsizetype, qsizetype>> ends;
        quint32 any = 0;
        if (!narrowed) {
            any = needlesIn(norm, normSize, needles);
            if (!any)
                return;
        }
        ends = fieldEnds(norm, normSize, title, people);
        quint32 inTitle = 0;
        quint32 inPeople = 0;
        quint32 inBody = 0;
        if (ends) {
            inTitle = needlesIn(norm, ends->first, needles);
            inPeople = needlesIn(norm + ends->first + 1, ends->second - ends->first - 1, needles);
            inBody = needlesIn(norm + ends->second + 1, normSize - ends->second - 1, needles);
            any = inTitle | inPeople | inBody;
        } else if (narrowed) {
            any = needlesIn(norm, normSize, needles);
        }
        // The trigram table also offers rows that hold a term only up to case
        // folding; they are not matches, but may be documents of a matching meeting.
        if (!any && statement.isNull(3))
            return;
        Row row = rowFrom(statement);
        if (any) {
            row.seed = true;
            row.title = inTitle;
            row.people = inPeople;
            row.body = inBody;
            row.fromText = !ends;
            if (row.hasMeeting)
                seedMeetings.insert(row.meeting, true);
        }
        known.emplace(row.rowid, rows.size());
        rows.push_back(std::move(row));
    };
    // With the narrow table and terms that fold to themselves, the trigram
    // table says where each term stands (term_places): the documents' text is
    // not read at all, except for rows whose norm the narrow table could not
    // place. Phrase i of the expression is terms[indexes[i]]; rows read
    // already are passed over.
    const auto placedByIndex = [&](const QStringList &phrases, const std::vector<int> &indexes) {
        SearchStatement statement(db, "SELECT k.doc, k.id, k.kind, k.meeting_id, k.at,\n"
                                      "       term_places(docs_fts, k.title_end, k.people_end)\n"
                                      "FROM docs_fts CROSS JOIN docs_keys AS k ON k.doc = docs_fts.rowid\n"
                                      "WHERE docs_fts MATCH ?");
        if (!statement.ok())
            return statement.prepareCode();
        SearchStatement text(db, "SELECT title, people, norm FROM docs WHERE rowid = ?");
        if (!text.ok())
            return text.prepareCode();
        const QByteArray expression = matchExpression(phrases).toUtf8();
        statement.bindBytes(1, expression);
        const auto toTerms = [&](quint32 mask) {
            quint32 out = 0;
            for (size_t i = 0; i < indexes.size(); ++i)
                if (mask & (1u << i))
                    out |= 1u << indexes[i];
            return out;
        };
        sqlite3_stmt *step = statement.get();
        int rc;
        while ((rc = sqlite3_step(step)) == SQLITE_ROW) {
            if (known.count(statement.integer(0)))
                continue;
            if (sqlite3_column_type(step, 5) == SQLITE_NULL) {
                sqlite3_reset(text.get());
                text.bindRowid(1, statement.integer(0));
                const int found = sqlite3_step(text.get());
                note(found);
                if (found == SQLITE_ROW && !text.isNull(2))
                    fromNorm(statement, reinterpret_cast<const char *>(sqlite3_column_text(text.get(), 2)),
                             sqlite3_column_bytes(text.get(), 2), text.raw(0), text.raw(1));
                continue;
            }
            quint32 masks[3];
            if (sqlite3_column_bytes(step, 5) != static_cast<int>(sizeof masks))
                continue;
            std::memcpy(masks, sqlite3_column_blob(step, 5), sizeof masks);
            if ((masks[0] | masks[1] | masks[2]) == 0)
                continue; // cannot happen: every row offered holds a term
            Row row = rowFrom(statement);
            row.seed = true;
            row.title = toTerms(masks[0]);
            row.people = toTerms(masks[1]);
            row.body = toTerms(masks[2]);
            if (row.hasMeeting)
                seedMeetings.insert(row.meeting, true);
            known.emplace(row.rowid, rows.size());
            rows.push_back(std::move(row));
        }
        note(rc);
        return SQLITE_OK;
    };
    if (useIndex && longPlacedByIndex) {
        const int prepared = placedByIndex(longTerms, longIndexes);
        if (prepared != SQLITE_OK) {
            note(prepared);
            logPrepareFailure(prepared);
            return {};
        }
    } else {
        // A row without norm is told apart here rather than in SQL, which would
        // read norm twice: for the test and for the result.
        QByteArray sql = QByteArrayLiteral("SELECT rowid, id, kind, meeting_id, at, title, people, norm FROM docs");
        QByteArray expression;
        std::vector<const QByteArray *> values;
        if (useIndex) {
            sql += QByteArrayLiteral(" WHERE rowid IN (SELECT rowid FROM docs_fts WHERE docs_fts MATCH ?)");
            expression = matchExpression(terms).toUtf8();
            values.push_back(&expression);
        } else if (covering) {
            QByteArrayList sources;
            if (!covering->isEmpty()) {
                sources << QByteArrayLiteral("SELECT rowid FROM docs_fts WHERE docs_fts MATCH ?");
                values.push_back(&*covering);
            }
            QByteArrayList tails;
            for (qsizetype t = 0; t < terms.size(); ++t) {
                if (terms[t].toUcs4().size() < 3) {
                    tails << QByteArrayLiteral("instr(tail, ?) > 0");
                    values.push_back(&needles[static_cast<size_t>(t)]);
                }
            }
            sources << QByteArrayLiteral("SELECT doc FROM docs_keys WHERE ") + tails.join(" OR ");
            sql += QByteArrayLiteral(" WHERE rowid IN (") + sources.join(" UNION ") + ')';
        }
        SearchStatement statement(db, sql);
        if (!statement.ok())
            return failed(statement);
        for (size_t v = 0; v < values.size(); ++v)
            statement.bindBytes(static_cast<int>(v + 1), *values[v]);
        sqlite3_stmt *step = statement.get();
        int rc;
        while ((rc = sqlite3_step(step)) == SQLITE_ROW) {
            if (statement.isNull(7)) {
                anyLegacy = true;
                if (!statement.isNull(3))
                    legacyMeetings.insert(statement.bytes(3));
                continue;
            }
            fromNorm(statement, reinterpret_cast<const char *>(sqlite3_column_text(step, 7)), sqlite3_column_bytes(step, 7),
                     statement.raw(5), statement.raw(6));
        }
        note(rc);
    }
    // The shorter terms' rows were read whole; the rest of the rows that hold
    // a longer term are placed by the trigram table.
    if (!useIndex && covering && longPlacedByIndex) {
        const int prepared = placedByIndex(longTerms, longIndexes);
        if (prepared != SQLITE_OK) {
            note(prepared);
            logPrepareFailure(prepared);
            return {};
        }
    }

    if (narrowed) {
        SearchStatement statement(db, "SELECT rowid, meeting_id FROM docs WHERE norm IS NULL");
        if (!statement.ok())
            return failed(statement);
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            anyLegacy = true;
            if (!statement.isNull(1))
                legacyMeetings.insert(statement.bytes(1));
        }
        note(rc);
    }

    // Rows written before norm existed: the candidate statement's test, ranked from their columns.
    if (anyLegacy) {
        QByteArrayList conditions;
        for (qsizetype i = 0; i < terms.size(); ++i)
            conditions << QByteArrayLiteral("instr(lower(title || ' ' || people || ' ' || body), ?) > 0");
        SearchStatement statement(db, QByteArrayLiteral("SELECT rowid, id, kind, meeting_id, at, title, people, body FROM docs "
                                                        "WHERE norm IS NULL AND (")
                                          + conditions.join(" OR ") + ')');
        if (!statement.ok())
            return failed(statement);
        for (qsizetype i = 0; i < terms.size(); ++i)
            statement.bindBytes(static_cast<int>(i + 1), needles[i]);
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            Row row = rowFrom(statement);
            row.seed = true;
            row.title = SearchQuery::termsIn(statement.text(5).toLower(), terms);
            row.people = SearchQuery::termsIn(statement.text(6).toLower(), terms);
            row.body = SearchQuery::termsIn(statement.text(7).toLower(), terms);
            if (row.hasMeeting)
                seedMeetings.insert(row.meeting, true);
            known.emplace(row.rowid, rows.size());
            rows.push_back(std::move(row));
        }
        note(rc);
    }

    // Rows whose norm is not their lower-cased columns, and rows without norm
    // that came with their meeting: scored from the columns, as ranking does.
    SearchStatement columns(db, "SELECT title, people, body FROM docs WHERE rowid = ?");
    if (!columns.ok())
        return failed(columns);
    const auto scoreFromColumns = [&](Row &row) {
        sqlite3_reset(columns.get());
        columns.bindRowid(1, row.rowid);
        const int rc = sqlite3_step(columns.get());
        note(rc);
        if (rc != SQLITE_ROW)
            return;
        row.title = SearchQuery::termsIn(columns.text(0).toLower(), terms);
        row.people = SearchQuery::termsIn(columns.text(1).toLower(), terms);
        row.body = SearchQuery::termsIn(columns.text(2).toLower(), terms);
    };
    for (Row &row : rows)
        if (row.fromText)
            scoreFromColumns(row);

    // 2. The groups: each matching meeting, and each matching document without
    // one. The other documents of a meeting are read only when its group may
    // reach the hits; until then they count as holding no term, which they do
    // unless written before norm, and the group's title (an unread meeting
    // document's) and date (an unread document's) are open.
    struct Group {
        std::vector<size_t> members; // indexes into rows; in candidate order once scored
        QByteArray meeting;
        bool whole = false; // every document read
        bool mayHoldLegacy = false;
        double bound = 0; // no score can be higher
        double score = 0;
        qint64 atMs = 0;
        bool scored = false;
        bool dropped = false;
    };
    std::vector<Group> groups;
    QHash<QByteArray, size_t> meetingGroups;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        if (!row.hasMeeting) {
            if (row.seed && !row.idIsNull) {
                Group group;
                group.members = {i};
                group.whole = true;
                groups.push_back(std::move(group));
            }
            continue;
        }
        if (!seedMeetings.contains(row.meeting))
            continue;
        const auto found = meetingGroups.constFind(row.meeting);
        if (found != meetingGroups.constEnd()) {
            groups[*found].members.push_back(i);
            continue;
        }
        Group group;
        group.members = {i};
        group.meeting = row.meeting;
        group.mayHoldLegacy = legacyMeetings.contains(row.meeting);
        meetingGroups.insert(row.meeting, groups.size());
        groups.push_back(std::move(group));
    }

    // The score as ranking adds it up, term by term and body by body, so that
    // it comes out the same; `title` and `recency` stand in for what is not read yet.
    const auto flagScore = [&](const Group &group, quint32 title, int &matched) {
        quint32 people = 0;
        for (const size_t member : group.members)
            people |= rows[member].people;
        double score = 0;
        matched = 0;
        for (qsizetype t = 0; t < terms.size(); ++t) {
            const quint32 bit = 1u << t;
            bool hit = false;
            if (title & bit) {
                score += 3;
                hit = true;
            }
            if (people & bit) {
                score += 2;
                hit = true;
            }
            for (const size_t member : group.members) {
                if (rows[member].body & bit) {
                    score += rows[member].kind == Kind::note ? 1.5 : 1;
                    hit = true;
                }
            }
            if (hit)
                ++matched;
        }
        return score + 10.0 * matched;
    };
    const auto before = [&](size_t a, size_t b) {
        // The candidate statement's order: newest first, then by id (no id first).
        const Row &x = rows[a];
        const Row &y = rows[b];
        if (x.at != y.at)
            return x.at > y.at;
        if (x.idIsNull != y.idIsNull)
            return x.idIsNull;
        const int byID = std::memcmp(x.id.constData(), y.id.constData(), static_cast<size_t>(std::min(x.id.size(), y.id.size())));
        if (byID != 0)
            return byID < 0;
        if (x.id.size() != y.id.size())
            return x.id.size() < y.id.size();
        return x.rowid < y.rowid;
    };
    const auto scoreGroup = [&](Group &group) {
        std::sort(group.members.begin(), group.members.end(), before);
        const Row *titled = &rows[group.members.front()];
        for (const size_t member : group.members) {
            if (rows[member].kind == Kind::meeting) {
                titled = &rows[member];
                break;
            }
        }
        int matched = 0;
        double score = flagScore(group, titled->title, matched);
        group.scored = true;
        group.dropped = matched == 0;
        const QDateTime at = SearchStatement::date(rows[group.members.front()].at);
        const double days = std::abs(static_cast<double>(at.msecsTo(now))) / 1000.0 / 86400.0;
        score += 3.0 * std::exp2(-days / 60.0);
        group.score = score;
        group.atMs = at.toMSecsSinceEpoch();
    };
    for (Group &group : groups) {
        if (group.whole) {
            scoreGroup(group);
            group.bound = group.dropped ? -1 : group.score;
            continue;
        }
        // At most: every title held by a read document counts, and the date is today's.
        quint32 titles = 0;
        for (const size_t member : group.members)
            titles |= rows[member].title;
        int matched = 0;
        group.bound = flagScore(group, titles, matched) + 3.0;
        if (matched == 0)
            group.bound = -1; // no title, people or body holds a term: ranking drops it
        if (group.mayHoldLegacy)
            group.bound = std::numeric_limits<double>::infinity();
    }

    // 3. Read the rest of the groups, most promising first, until no group
    // left can reach the best `limit` scores.
    const size_t wanted = static_cast<size_t>(std::max(0, limit));
    if (wanted == 0)
        return {};
    std::vector<size_t> byBound(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
        byBound[i] = i;
    std::sort(byBound.begin(), byBound.end(), [&](size_t a, size_t b) { return groups[a].bound > groups[b].bound; });
    std::vector<double> best; // a min-heap of the best `wanted` scores so far
    // The other documents of a meeting: from the narrow table when there is
    // one, whose rows say what ranking needs unless their ends are unknown;
    // else their rowids from the meeting index, each row read from docs.
    SearchStatement members(db, m_hasKeys ? "SELECT doc, id, kind, meeting_id, at, title_end IS NULL FROM docs_keys WHERE meeting_id = ?"
                                          : "SELECT rowid, 1 FROM docs WHERE meeting_id = ?");
    const int unsure = m_hasKeys ? 5 : 1;
    if (!members.ok())
        return failed(members);
    SearchStatement basics(db, "SELECT rowid, id, kind, meeting_id, at, norm IS NULL FROM docs WHERE rowid = ?");
    if (!basics.ok())
        return failed(basics);
    std::vector<size_t> chosen;
    for (const size_t g : byBound) {
        Group &group = groups[g];
        if (group.bound < 0)
            break;
        if (best.size() == wanted && group.bound < best.front())
            break;
        std::vector<sqlite3_int64> unread;
        if (!group.whole) {
            // The rowids from the meeting index alone.
            sqlite3_reset(members.get());
            members.bindBytes(1, group.meeting);
            int rc;
            while ((rc = sqlite3_step(members.get())) == SQLITE_ROW) {
                const sqlite3_int64 rowid = members.integer(0);
                if (known.count(rowid))
                    continue;
                if (members.integer(unsure) != 0) {
                    unread.push_back(rowid);
                    continue;
                }
                // Placed in norm and not offered by the trigram table: it holds no term.
                known.emplace(rowid, rows.size());
                group.members.push_back(rows.size());
                rows.push_back(rowFrom(members));
            }
            note(rc);
        }
        for (const sqlite3_int64 rowid : unread) {
            sqlite3_reset(basics.get());
            basics.bindRowid(1, rowid);
            const int found = sqlite3_step(basics.get());
            note(found);
            if (found != SQLITE_ROW)
                continue;
            Row row = rowFrom(basics);
            // A row without norm was not tested for the terms here (its meeting
            // was): ranking still finds in its columns what they hold.
            if (basics.integer(5) != 0)
                scoreFromColumns(row);
            known.emplace(rowid, rows.size());
            group.members.push_back(rows.size());
            rows.push_back(std::move(row));
        }
        group.whole = true;
        if (!group.scored)
            scoreGroup(group);
        if (group.dropped)
            continue;
        chosen.push_back(g);
        best.push_back(group.score);
        std::push_heap(best.begin(), best.end(), std::greater<>());
        if (best.size() > wanted) {
            std::pop_heap(best.begin(), best.end(), std::greater<>());
            best.pop_back();
        }
    }

    // The groups in the order ranking meets them (by their first documents), then by score and date.
    std::sort(chosen.begin(), chosen.end(),
              [&](size_t a, size_t b) { return before(groups[a].members.front(), groups[b].members.front()); });
    std::stable_sort(chosen.begin(), chosen.end(), [&](size_t a, size_t b) {
        if (groups[a].score != groups[b].score)
            return groups[a].score > groups[b].score;
        return groups[a].atMs > groups[b].atMs;
    });
    chosen.resize(std::min(chosen.size(), wanted));
    std::vector<Group> scored;
    for (const size_t g : chosen)
        scored.push_back(std::move(groups[g]));

    // 4. The hits, from the whole documents of the best groups.
    QList<SearchIndex::Hit> hits;
    if (scored.empty())
        return hits;
    SearchStatement whole(db, "SELECT id, kind, meeting_id, title, body, people, at FROM docs WHERE rowid = ?");
    if (!whole.ok())
        return failed(whole);
    for (const Group &group : scored) {
        std::vector<SearchQuery::Candidate> candidates;
        SearchQuery::RankedGroup ranked;
        for (const size_t member : group.members) {
            sqlite3_reset(whole.get());
            whole.bindRowid(1, rows[member].rowid);
            const int rc = sqlite3_step(whole.get());
            note(rc);
            if (rc != SQLITE_ROW)
                continue; // gone meanwhile: cannot happen inside one operation
            ranked.members.push_back(static_cast<qsizetype>(candidates.size()));
            candidates.push_back(SearchQuery::Candidate{readDoc(whole), rows[member].body});
        }
        if (candidates.empty())
            continue;
        const SearchIndex::Doc *titled = &candidates.front().doc;
        for (const SearchQuery::Candidate &candidate : candidates) {
            if (candidate.doc.kind == Kind::meeting) {
                titled = &candidate.doc;
                break;
            }
        }
        ranked.title = titled->title;
        ranked.score = group.score;
        hits << SearchQuery::hit(ranked, candidates, terms);
    }
    return hits;
}
