/*
 * Compares the lean search with referenceSearch on random data and requires equal hits for the
 * same query, limit and time. Generator makes the documents and then the queries, partly cut from
 * those documents, out of one seeded engine, so a failing run can be repeated. For a corpus the
 * test fills a database, sets norm to NULL in some rows, in one setup drops the narrow table and
 * opens the file again, and midway changes documents to see that the narrow table follows. The
 * helpers that alter or read the file use SQLite connections of their own.
 */
#include "Services/Search/SearchDatabase.h"
#include "Services/Search/SearchQuery.h"

#include "HitPrinter.h"

#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <random>

using Kind = SearchIndex::Kind;
using Doc = SearchIndex::Doc;

namespace {

// The databases' clock and the searches all get this one instant, so results do not depend on the
// day the test runs.
const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Words of every script the index meets, with the cases that trip substring
// search: letters whose lower-casing changes their length (İ), letters that
// lower-case to themselves but fold to another letter (ſ, ς, ﬁ), emoji built
// of several scalars, particles glued to Korean words, addresses.
const QStringList words = {
    QStringLiteral("budget"), QStringLiteral("Roadmap"), QStringLiteral("PRICING"), QStringLiteral("hiring"),
    QStringLiteral("launch"), QStringLiteral("contract"), QStringLiteral("Acme"), QStringLiteral("globex"),
    QStringLiteral("review"), QStringLiteral("sync"), QStringLiteral("plan"), QStringLiteral("AI"), QStringLiteral("ok"),
    QStringLiteral("dana@acme.io"), QStringLiteral("a.i."), QStringLiteral("q3-plan"), QStringLiteral("예산"),
    QStringLiteral("예산은"), QStringLiteral("로드맵"), QStringLiteral("가격"), QStringLiteral("채용"),
    QStringLiteral("출시"), QStringLiteral("계약을"), QStringLiteral("검토"), QStringLiteral("회의"),
    QStringLiteral("엔비디아"), QStringLiteral("엔비디아와"), QStringLiteral("삼성전자"), QStringLiteral("카카오"),
    QStringLiteral("사과"), QStringLiteral("분기"), QStringLiteral("東京"), QStringLiteral("会議"), QStringLiteral("予算"),
    QStringLiteral("株式会社"), QStringLiteral("计划"), QStringLiteral("プロジェクト"), QStringLiteral("ミーティング"),
    QStringLiteral("🚀"), QStringLiteral("👩‍💻"), QStringLiteral("👍🏽"), QStringLiteral("🇰🇷"), QStringLiteral("🎉launch"),
    QStringLiteral("İstanbul"), QStringLiteral("STRASSE"), QStringLiteral("ſtraße"), QStringLiteral("ΣΟΦΙΑΣ"),
    QStringLiteral("σοφίας"), QStringLiteral("ÜBER"), QStringLiteral("über"), QStringLiteral("ﬁnance"),
    QStringLiteral("finance"), QStringLiteral("Ǆemal"), QStringLiteral("café"), QStringLiteral("cafe\u0301"),
    QStringLiteral("sss"), QStringLiteral("ſss"),
};
// The single space stands twice, so it is drawn two times in eight. The empty separator glues
// neighbours together: "plan" and "sync" become "plansync", a word that only a substring search
// finds by "sync".
const QStringList separators = {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral(", "),
                                QStringLiteral(". "), QStringLiteral("  "), QStringLiteral("-"), QStringLiteral("")};
const QStringList attendees = {QStringLiteral("Dana Kim dana@acme.io"), QStringLiteral("지수 최 jisoo@naver.com"),
                               QStringLiteral(" ops@globex.kr"), QStringLiteral("Ǆemal İnce demal@example.com"),
                               QStringLiteral("山田 太郎 yamada@example.jp")};

// All draws come from one engine in a fixed order, so adding, removing or moving a single draw
// changes every later document and query of the same seed.
class Generator {
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    // Gives 0 to n - 1, so n must be above zero. The plain remainder gives the same numbers with
    // every standard library, which the standard distributions do not promise.
    int below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // Returns a reference into the list, which must not be empty and must live as long as the
    // reference is used.
    template <typename T>
    const T &pick(const QList<T> &list) { return list[below(static_cast<int>(list.size()))]; }

    // A separator follows the last word too, so the text often ends in a blank or a comma; callers
    // that need a clean end trim it. A count of 0 gives an empty text.
    QString text(int wordCount)
    {
        QString out;
        for (int i = 0; i < wordCount; ++i) {
            out += pick(words);
            out += pick(separators);
        }
        return out;
    }

    QDateTime time()
    {
        // A few shared instants make equal dates, the rest spread over two years.
        static const QList<qint64> shared = {0, -3600, -86400 * 3, 86400};
        if (chance(30))
            return now.addSecs(pick(shared));
        // 800 * 86400 is 69120000 seconds, which still fits an int. Less 400 days, the result lies
        // from 400 days before now to one second short of 400 days after it.
        return now.addSecs(static_cast<qint64>(below(800 * 86400)) - 400 * 86400);
    }

    // Meetings with one to three documents, daily briefings, the odd blank body.
    QList<Doc> corpus()
    {
        QList<Doc> docs;
        // Gives 6 to 19 meetings.
        const int meetings = 6 + below(14);
        for (int m = 0; m < meetings; ++m) {
            const QString id = QStringLiteral("ev%1").arg(m);
            const QString title = text(1 + below(3)).trimmed();
            // The prep document shares this instant with its meeting, while a note takes another
            // one half of the time, so the documents of one meeting can differ in date.
            const QDateTime at = time();
            QStringList people;
            for (int i = below(3); i > 0; --i)
                people << pick(attendees);
            // One body in ten holds blanks alone. Of the others, about a fifth may run to 219
            // words and the rest stay below 25, and a count of 0 gives an empty body.
            const QString body = chance(10) ? QStringLiteral("  \n ") : text(below(chance(20) ? 220 : 25));
            docs << Doc{"m:" + id, Kind::meeting, id, title, body, people.join(QStringLiteral(", ")), at};
            if (chance(60))
                docs << Doc{"p:" + id, Kind::prep, id, title, text(5 + below(chance(20) ? 300 : 40)), {}, at};
            if (chance(40))
                docs << Doc{"n:" + id, Kind::note, id, title, text(1 + below(12)), {}, chance(50) ? at : time()};
        }
        // Counting down from at most 3 gives the ids b:2026-03 to b:2026-01 without repeats.
        // Briefings have no meeting, so they cover the hits that stand alone.
        for (int b = below(4); b > 0; --b)
            docs << Doc{QStringLiteral("b:2026-0%1").arg(b), Kind::brief, std::nullopt, QStringLiteral("Daily briefing · ") + text(1),
                        text(3 + below(30)), {}, time()};
        return docs;
    }

    // What a user types: words of the corpus with their case changed, parts of
    // words, two-character words, words that occur nowhere, one to four of them.
    QString query(const QList<Doc> &docs)
    {
        QStringList pieces;
        // The bound is drawn once, when the loop starts: 1 or 2 pieces as a rule, up to 4 in three
        // cases out of ten.
        for (int n = 1 + below(chance(30) ? 4 : 2); n > 0; --n) {
            switch (below(6)) {
            case 0:
                pieces << pick(words).toUpper();
                break;
            case 1: {
                const Doc &doc = pick(docs);
                const QString source = chance(50) ? doc.body : doc.title + QLatin1Char(' ') + doc.people;
                // Too short a source adds no piece, so a query may have fewer pieces than drawn,
                // or be empty. The check also keeps the argument of below() positive.
                if (source.size() < 3)
                    break;
                const int length = 2 + below(5);
                // The start is at most size - 2, so at least two UTF-16 units are taken: of 10
                // units, the start is 0 to 8. The cut may fall inside a surrogate pair, which
                // makes queries of broken text as well.
                pieces << source.mid(below(static_cast<int>(source.size()) - 1), length);
                break;
            }
            case 2:
                // The temporary list lives to the end of the statement, so the reference from
                // pick() is still valid when the word is copied into pieces.
                pieces << pick(QStringList{QStringLiteral("예산"), QStringLiteral("사과"), QStringLiteral("회의는"),
                                           QStringLiteral("ok"), QStringLiteral("会議"), QStringLiteral("ai")});
                break;
            case 3:
                pieces << pick(QStringList{QStringLiteral("zebra"), QStringLiteral("없는말"), QStringLiteral("what"),
                                           QStringLiteral("the"), QStringLiteral("\"quoted\""), QStringLiteral("plan*")});
                break;
            default:
                pieces << pick(words);
            }
        }
        return pieces.join(QLatin1Char(' '));
    }

private:
    std::mt19937 m_random;
};

// Sets norm to NULL, as in rows written before the column existed.
void makeLegacy(const QString &path, const QStringList &ids)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // One transaction around all the updates means one commit instead of one for each row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const QString &id : ids) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "UPDATE docs SET norm = NULL WHERE id = ?", -1, &statement, nullptr);
        // SQLITE_STATIC makes SQLite read these bytes in place, so they must stay alive until the
        // statement is finalized.
        const QByteArray utf8 = id.toUtf8();
        sqlite3_bind_text(statement, 1, utf8.constData(), -1, SQLITE_STATIC);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Takes the narrow table of keys and its triggers out, as in a file written
// before they existed.
void dropKeys(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // DROP without IF EXISTS fails when a trigger or the table is missing, so this also proves
    // that they were there. A fatal assertion needs a function returning void and ends this
    // function, not the test that called it.
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TRIGGER docs_keys_ai; DROP TRIGGER docs_keys_au; DROP TRIGGER docs_keys_ad;"
                           "DROP TABLE docs_keys;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// The narrow table's rows as "id kind meeting at", one per document, and the
// same made from docs: they must be equal.
std::pair<QStringList, QStringList> keysAndDocs(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto read = [&](const char *sql) {
        QStringList out;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList fields;
            // A NULL column becomes an empty field, so a row without a meeting shows two spaces in
            // a row on both sides.
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                fields << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
            out << fields.join(QLatin1Char(' '));
        }
        sqlite3_finalize(statement);
        return out;
    };
    // The narrow table's doc must be the row's rowid, and its tail the last two characters of
    // norm. Sorting both sides by that number lines the rows up, so a missing, stale or surplus
    // row makes the lists differ.
    auto result = std::pair(read("SELECT doc, id, kind, meeting_id, at, tail FROM docs_keys ORDER BY doc"),
                            read("SELECT rowid, id, kind, meeting_id, at, substr(norm, -2) FROM docs ORDER BY rowid"));
    sqlite3_close(db);
    return result;
}

struct Store {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    QString tokenizer; // one the library lacks: no trigram table, every search scans
    // The chance, out of 100, that a document's norm is set to NULL after it was written.
    int legacyPercent;
    bool fromOlderFile = false; // the narrow table is made when the file is opened again
};

class SearchEqualsReferenceTest : public testing::TestWithParam<Store> {
protected:
    QuorvantaTest::TempDir dir;
    QuorvantaTest::CapturedLog log;
};

// Random corpora and queries, seeded: the lean search gives the reference's
// hits in its order, with its scores, snippets and contexts.
TEST_P(SearchEqualsReferenceTest, onRandomCorporaAndQueries)
{
    const Store &setup = GetParam();
    // QV_SEARCH_TEST_SEED tries other corpora and queries; QV_SEARCH_TEST_CORPORA more of them.
    const auto seed = static_cast<unsigned>(qEnvironmentVariableIntValue("QV_SEARCH_TEST_SEED"));
    // An unset variable reads as 0, so 8 corpora are the least that run; a smaller number is
    // raised to 8.
    const int corpora = std::max(8, qEnvironmentVariableIntValue("QV_SEARCH_TEST_CORPORA"));
    // The setup is mixed into the seed so that the setups do not all see the same data. With seed
    // 0 they start from 20260309, 20260414, 20260389 and 20260480, in the order of the list below.
    Generator random(20260302u + seed * 7919u + static_cast<unsigned>(setup.legacyPercent) * 7u
                     + static_cast<unsigned>(setup.tokenizer.size()) + (setup.fromOlderFile ? 101u : 0u));
    int compared = 0;
    int withHits = 0;
    int lean = 0;
    for (int c = 0; c < corpora; ++c) {
        const QString path = dir.filePath(QStringLiteral("%1/search.sqlite").arg(c));
        SearchDatabase db(path, [] { return now; }, setup.tokenizer);
        const QList<Doc> docs = random.corpus();
        // The ids in a corpus are unique and the file is new, so every document counts as written.
        ASSERT_EQ(db.upsert(docs), docs.size());
        QStringList legacy;
        for (const Doc &doc : docs)
            if (random.chance(setup.legacyPercent))
                legacy << doc.id;
        makeLegacy(path, legacy);
        std::optional<SearchDatabase> reopened;
        if (setup.fromOlderFile) {
            // The first connection lets go of the file before its tables are dropped, and a second
            // database then opens it as it would an older file.
            db.close();
            dropKeys(path);
            reopened.emplace(path, [] { return now; }, setup.tokenizer);
        }
        SearchDatabase &searched = reopened ? *reopened : db;
        searched.open();
        // Both must be present or both absent. For the reopened file this shows that the dropped
        // table was made again.
        EXPECT_EQ(searched.hasKeys(), searched.hasSubstringIndex());
        for (int q = 0; q < 125; ++q) {
            if (q == 60) {
                // Documents changed, moved to another meeting, removed: the
                // narrow table follows docs.
                QList<Doc> changed;
                for (int i = 0; i < 4; ++i) {
                    // The same document may be drawn twice, and docs itself keeps the old texts.
                    // Later queries are therefore still cut from text that the database may no
                    // longer hold, which tests that stale entries are not found.
                    Doc doc = random.pick(docs);
                    doc.title = random.text(1 + random.below(3)).trimmed();
                    doc.body = random.text(random.below(40));
                    if (random.chance(30))
                        doc.meetingID = random.pick(docs).meetingID;
                    changed << doc;
                }
                searched.upsert(changed);
                // This may remove a document that was changed just above.
                searched.remove(random.pick(docs).id);
                if (searched.hasKeys()) {
                    const auto [keys, rows] = keysAndDocs(path);
                    EXPECT_EQ(keys, rows);
                }
            }
            const QString query = random.query(docs);
            // 20 stands twice and so is used for a third of the queries; 1 and 0 test the edges of
            // the cut.
            const int limit = random.pick(QList<int>{20, 20, 8, 3, 1, 0});
            const auto expected = searched.referenceSearch(query, limit, now);
            const auto hits = searched.search(query, limit, now);
            // A fatal check, so the setup stops at its first difference, with the corpus, query,
            // limit and terms needed to find it again.
            ASSERT_EQ(hits, expected) << "corpus " << c << " query \"" << query.toStdString() << "\" limit " << limit
                                      << " terms " << SearchQuery::terms(query).join(QLatin1Char('|')).toStdString();
            // Eight corpora of 125 queries make 1000 comparisons, so the checks after the loop ask
            // for at least 334 with hits and 901 that fit the lean search.
            ++compared;
            withHits += expected.isEmpty() ? 0 : 1;
            lean += SearchDatabase::leanSearchFits(SearchQuery::terms(query)) ? 1 : 0;
        }
    }
    // The queries must find something often enough for the comparison to mean anything.
    EXPECT_GT(withHits, compared / 3);
    EXPECT_GT(lean, compared * 9 / 10) << "the lean way must be the one compared";
    log.flushed();
    // Entries without an op field are let through; one that has it fails the test.
    for (const auto &entry : log.withEvent(QStringLiteral("search.sql_failed")))
        EXPECT_FALSE(entry.fields && entry.fields->contains(QStringLiteral("op"))) << "a search statement failed";
}

INSTANTIATE_TEST_SUITE_P(Setups, SearchEqualsReferenceTest,
                         testing::Values(Store{"trigram", QStringLiteral("trigram"), 0},
                                         Store{"trigramWithLegacyRows", QStringLiteral("trigram"), 15},
                                         Store{"withoutTrigramTable", QStringLiteral("no_such_tokenizer"), 10},
                                         Store{"fromFileWithoutKeys", QStringLiteral("trigram"), 10, true}),
                         [](const testing::TestParamInfo<Store> &info) { return info.param.name; });

} // namespace
