/*
 * Checks SearchIndex through its asynchronous calls: writing, finding, ranking, removing, file
 * modes, damaged files, a full disk, and closing with work queued. The fixture gives a test a
 * path, a clock it can move and a captured log. An index made on that path creates the file with
 * the first call that needs it, so a test can prepare or damage the file beforehand, and
 * destroying one index and making another acts as a restart. Where the stored rows matter, a
 * separate SQLite connection reads them from the file instead of trusting the index's own answers.
 */
#include "Services/Search/SearchDatabase.h"
#include "Services/Search/SearchIndex.h"
#include "Services/Search/SearchQuery.h"

#include "HitPrinter.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace SearchIndexTestCases {

using QuorvantaTest::await;
using Kind = SearchIndex::Kind;
using Doc = SearchIndex::Doc;

namespace {

// In seconds since the epoch this is 1772442000, the number that stands in the INSERT statements
// written by hand below. Change one and the other must follow.
const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Takes at before people, while Doc itself has people first, so mind the order when turning one
// form into the other.
Doc doc(QString id, Kind kind, std::optional<QString> meetingID, QString title, QString body, QDateTime at = now,
        QString people = {})
{
    return Doc{std::move(id), kind, std::move(meetingID), std::move(title), std::move(body), std::move(people), at};
}

// A list with a single meeting document, whose id is "m:" and the meeting's own id: "1" gives
// "m:1".
QList<Doc> meeting(const QString &id, const QString &title, const QString &body, const QDateTime &at = now)
{
    return {doc("m:" + id, Kind::meeting, id, title, body, at)};
}

// Reads the file directly, as another program would.
class RawDatabase {
public:
    // Creates a missing file but not a missing folder, so tests that write the file before the
    // index does must make the folder first.
    explicit RawDatabase(const QString &path) { sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~RawDatabase() { sqlite3_close(m_db); }
    // The fatal assertion returns from exec alone; the test that called it runs on.
    void exec(const char *sql) { ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db); }
    // The first column of the first row as text, or "<none>".
    QString value(const QByteArray &sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return QStringLiteral("<error>");
        QString out = QStringLiteral("<none>");
        if (sqlite3_step(statement) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a path that does not exist gives mode 0, which matches none of the expected
    // modes.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Drops the file type bits and keeps the permissions of owner, group and others.
    return info.st_mode & 0777;
}

class SearchIndexTest : public testing::Test {
protected:
    // Each call gives a new index on the same path and the same clock, so a second call after the
    // first index is gone opens what that one left behind.
    std::unique_ptr<SearchIndex> make(QString tokenizer = QStringLiteral("trigram"))
    {
        return std::make_unique<SearchIndex>(path, clock, std::move(tokenizer));
    }
    // Keeps the order of the hits, so comparing the result with a list checks the ranking too.
    QStringList ids(const QList<SearchIndex::Hit> &hits)
    {
        QStringList out;
        for (const auto &hit : hits)
            out << hit.docID;
        return out;
    }

    // Must stand before path, whose initializer uses it; members are initialized in the order they
    // are declared.
    QuorvantaTest::TempDir dir;
    QString path = dir.filePath(QStringLiteral("support/search.sqlite"));
    // Shared with the index, so setting it in a test changes the time that the index writes into
    // updated.
    std::shared_ptr<QuorvantaTest::FakeClock> clock = std::make_shared<QuorvantaTest::FakeClock>(now);
    QuorvantaTest::CapturedLog log;
};

TEST_F(SearchIndexTest, upsertWritesOnlyChangedRows)
{
    auto index = make();
    EXPECT_EQ(await(index->upsert({})), 0);
    EXPECT_FALSE(QFileInfo::exists(path)) << "an empty upsert opens nothing";

    EXPECT_EQ(await(index->upsert(meeting("1", "Budget", "body"))), 1);
    // The clock moves on, so a needless rewrite of the unchanged row would show as a later updated
    // value.
    clock->set(now.addSecs(100));
    EXPECT_EQ(await(index->upsert(meeting("1", "Budget", "body"))), 0);
    RawDatabase raw(path);
    // The column is a REAL, so its text is compared as a number and not as a string.
    EXPECT_EQ(raw.value("SELECT updated FROM docs WHERE id = 'm:1'").toDouble(), now.toSecsSinceEpoch());

    EXPECT_EQ(await(index->upsert(meeting("1", "Budget 2", "body"))), 1);
    EXPECT_EQ(raw.value("SELECT updated FROM docs WHERE id = 'm:1'").toDouble(), now.toSecsSinceEpoch() + 100);
    // norm is title, people and body in lower case, joined by single spaces. With people empty,
    // the two joining spaces meet: "budget 2", then two spaces, then "body".
    EXPECT_EQ(raw.value("SELECT norm FROM docs WHERE id = 'm:1'"), QStringLiteral("budget 2  body"));
}

TEST_F(SearchIndexTest, queryWithoutTermsTouchesNothing)
{
    auto index = make();
    // Neither "the?" nor "a" leaves a term to search for, so the search ends before the file is
    // created.
    EXPECT_TRUE(await(index->search(QStringLiteral("  the? a "), 20, now)).isEmpty());
    EXPECT_TRUE(await(index->search(QString(), 20, now)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SearchIndexTest, aMatchingPrepNoteBringsItsMeeting)
{
    auto index = make();
    // Only p:1 holds the word "roadmap". Its meeting and note come along because they share
    // meeting 1, and m:2 stays out.
    QList<Doc> docs{doc("m:1", Kind::meeting, "1", "Acme sync", "Mon 9:00", now, "Dana dana@acme.io"),
                    doc("p:1", Kind::prep, "1", "Acme sync", "Going in: the roadmap"),
                    doc("n:1", Kind::note, "1", "Acme sync", "ask about pricing"),
                    doc("m:2", Kind::meeting, "2", "Other", "nothing", now.addDays(-1))};
    EXPECT_EQ(await(index->upsert(docs)), 4);
    const auto hits = await(index->search(QStringLiteral("roadmap"), 20, now));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, QStringLiteral("Acme sync"));
    // The kinds cover all the documents of the meeting, also those without the word, with the note
    // first and the meeting last. The snippet comes from the document that matched.
    EXPECT_EQ(hits[0].kinds, (QList<Kind>{Kind::note, Kind::prep, Kind::meeting}));
    EXPECT_EQ(hits[0].snippet, QStringLiteral("Going in: the roadmap"));
}

TEST_F(SearchIndexTest, shortAndLongTermsBothFindRows)
{
    // A two-syllable term is below the trigram length: only the plain scan can find it.
    auto index = make();
    await(index->upsert(meeting("1", "예산 검토", "분기 예산")));
    await(index->upsert(meeting("2", "Roadmap", "Quarterly planning")));
    EXPECT_EQ(ids(await(index->search(QStringLiteral("예산"), 20, now))), QStringList{QStringLiteral("m:1")});
    EXPECT_EQ(ids(await(index->search(QStringLiteral("roadmap"), 20, now))), QStringList{QStringLiteral("m:2")});
    // "adma" lies inside "roadmap", so this passes only if matches may begin and end in the middle
    // of a word.
    EXPECT_EQ(ids(await(index->search(QStringLiteral("adma"), 20, now))), QStringList{QStringLiteral("m:2")});
    // Each row holds just one of the two terms, so one matching term is enough for a hit.
    EXPECT_EQ(await(index->search(QStringLiteral("roadmap 예산"), 20, now)).size(), 2);
    log.flushed();
    EXPECT_TRUE(log.withEvent(QStringLiteral("search.sql_failed")).empty());
}

TEST_F(SearchIndexTest, hostileQueriesGiveResultsOrNone)
{
    auto index = make();
    await(index->upsert(meeting("1", "Near term plan", "col:value \"quoted\" budget* ^caret")));
    QString invalid = QStringLiteral("plan ");
    // A lone high surrogate, which is not valid UTF-16 and has no proper UTF-8 form.
    invalid += QChar(0xD800);
    invalid += QStringLiteral("x");
    // Quotes, operators and column syntax that full-text search would read as commands, an SQL
    // fragment, and two terms of 10000 characters. The second is of Hangul syllables, which take
    // three bytes each in UTF-8.
    const QStringList queries{
        QStringLiteral("\""), QStringLiteral("\"\"\""), QStringLiteral("budget*"), QStringLiteral("NEAR(plan term)"),
        QStringLiteral("plan AND near"), QStringLiteral("^caret"), QStringLiteral("col:value"), QStringLiteral("'; DROP TABLE docs; --"),
        QStringLiteral("plan OR NOT near"), QString(10000, QLatin1Char('x')), QString(10000, QChar(0xAC00)), invalid,
        QStringLiteral("\"budget\" \"quoted\""), QStringLiteral("(((")};
    // What these return does not matter; the checks below ask that no statement failed and that
    // the table kept its row.
    for (const QString &query : queries)
        await(index->search(query, 20, now));
    // The operator word and the brackets must not be run as a query: the row is found by its plain
    // words.
    EXPECT_EQ(ids(await(index->search(QStringLiteral("NEAR(plan)"), 20, now))), QStringList{QStringLiteral("m:1")});
    EXPECT_EQ(ids(await(index->search(QStringLiteral("\"budget*\""), 20, now))), QStringList{QStringLiteral("m:1")});
    EXPECT_EQ(ids(await(index->search(QStringLiteral("col:value"), 20, now))), QStringList{QStringLiteral("m:1")});
    log.flushed();
    EXPECT_TRUE(log.withEvent(QStringLiteral("search.sql_failed")).empty());
    RawDatabase raw(path);
    EXPECT_EQ(raw.value("SELECT count(*) FROM docs"), QStringLiteral("1"));
}

TEST_F(SearchIndexTest, withoutTheTrigramTokenizerSearchStillWorks)
{
    auto index = make(QStringLiteral("no_such_tokenizer"));
    await(index->upsert(meeting("1", "Roadmap review", "Quarterly planning")));
    EXPECT_EQ(ids(await(index->search(QStringLiteral("roadmap"), 20, now))), QStringList{QStringLiteral("m:1")});
    log.flushed();
    // The missing tokenizer is reported once, although both a write and a search ran.
    EXPECT_EQ(log.withEvent(QStringLiteral("search.index_unavailable")).size(), 1u);
    EXPECT_TRUE(log.withEvent(QStringLiteral("search.index_created")).empty());
    RawDatabase raw(path);
    // With no docs_fts in the file, the hit above can only have come from scanning the docs table.
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'docs_fts'"), QStringLiteral("0"));
}

TEST_F(SearchIndexTest, oldFilesGainTheNormColumnAndStaySearchable)
{
    // SQLite does not create folders, and here the file is written before the index has had a
    // chance to make its own.
    QDir().mkpath(QFileInfo(path).path());
    {
        RawDatabase raw(path);
        // A table without the norm column. The second row has a kind the program does not know and
        // no meeting, so it forms a hit of its own.
        raw.exec("CREATE TABLE docs(id TEXT PRIMARY KEY, kind TEXT NOT NULL, meeting_id TEXT, title TEXT NOT NULL, "
                 "body TEXT NOT NULL, people TEXT NOT NULL, at REAL NOT NULL, updated REAL NOT NULL);"
                 "INSERT INTO docs VALUES('m:old', 'meeting', 'old', 'Legacy Roadmap', 'body', '', 1772442000, 0);"
                 "INSERT INTO docs VALUES('x:odd', 'mystery', NULL, 'Roadmap odd', 'body', '', 1772442000, 0);");
    }
    auto index = make();
    const auto hits = await(index->search(QStringLiteral("roadmap"), 20, now));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].kinds, QList<Kind>{Kind::meeting}); // an unknown kind reads as meeting
    RawDatabase raw(path);
    EXPECT_EQ(raw.value("SELECT count(*) FROM pragma_table_info('docs') WHERE name = 'norm'"), QStringLiteral("1"));
    // The next upsert of the same content fills norm (the row differs in it) and the trigram table with it.
    EXPECT_EQ(await(index->upsert({doc("m:old", Kind::meeting, "old", "Legacy Roadmap", "body",
                                       QDateTime::fromSecsSinceEpoch(1772442000, Qt::UTC))})),
              1);
    // Title and body in lower case, with empty people between them, hence the two spaces.
    EXPECT_EQ(raw.value("SELECT norm FROM docs WHERE id = 'm:old'"), QStringLiteral("legacy roadmap  body"));
    EXPECT_EQ(raw.value("SELECT count(*) FROM docs_fts WHERE docs_fts MATCH '\"legacy\"'"), QStringLiteral("1"));
}

// The candidates as the plain statement finds them (every matching row and the
// rest of its meeting, newest first, then by id), ranked over their full text.
QList<SearchIndex::Hit> rankedByPlainStatement(const QString &path, const QString &query)
{
    // The query must give at least one term; without any, the WHERE clause would be empty and the
    // statement would not compile.
    const QStringList terms = SearchQuery::terms(query);
    // One condition for each term, joined by OR. A row without norm falls back to SQLite's
    // lower(), which changes ASCII letters alone: "ÜBER" keeps its capital Ü there, so "über" does
    // not match it.
    QStringList conditions;
    for (qsizetype i = 0; i < terms.size(); ++i)
        conditions << QStringLiteral("instr(coalesce(norm, lower(title || ' ' || people || ' ' || body)), ?) > 0");
    // The inner part finds the matching rows, and the outer one adds the rest of their meetings.
    // NULL meeting ids are left out of the second list, so a matching briefing brings no other row
    // with it.
    const QByteArray sql = (QStringLiteral("WITH matched AS (SELECT id, meeting_id FROM docs WHERE ") + conditions.join(" OR ")
                            + QStringLiteral(") SELECT id, kind, meeting_id, title, body, people, at FROM docs "
                                             "WHERE id IN (SELECT id FROM matched) OR meeting_id IN "
                                             "(SELECT meeting_id FROM matched WHERE meeting_id IS NOT NULL) ORDER BY at DESC, id"))
                               .toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    // Holds the encoded terms until the statement is finalized, because SQLITE_STATIC makes SQLite
    // read them in place.
    std::vector<QByteArray> values;
    for (const QString &term : terms)
        values.push_back(term.toUtf8());
    // Parameters are numbered from 1, while the columns read below are numbered from 0.
    for (size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].constData(), -1, SQLITE_STATIC);
    const auto text = [&](int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
    };
    QList<Doc> docs;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The file holds seconds with a fraction. They are turned into whole milliseconds with
        // rounding, since cutting off could lose one and make equal dates differ.
        Doc row{text(0), SearchIndex::kindFromRaw(text(1)), std::nullopt, text(3), text(4), text(5),
                QDateTime::fromMSecsSinceEpoch(qRound64(sqlite3_column_double(statement, 6) * 1000), Qt::UTC)};
        // Reading a NULL as text would give an empty meeting id instead of none, and rows without
        // a meeting would no longer be told apart.
        if (sqlite3_column_type(statement, 2) != SQLITE_NULL)
            row.meetingID = text(2);
        docs << row;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // The limit of 20 and the time must be the same as in the searches this is compared with.
    return SearchQuery::rank(docs, terms, 20, now);
}

TEST_F(SearchIndexTest, rankingFromTheIndexEqualsRankingTheFullRows)
{
    // Text whose lower-casing SQLite does not do (it lowers ASCII only), matches
    // in titles, attendees, bodies and only in another document of the meeting,
    // equal times, a row written before norm existed, and a briefing.
    QDir().mkpath(QFileInfo(path).path());
    {
        RawDatabase raw(path);
        // Of these two rows only n:1 keeps its missing norm, because m:9 is written again below.
        // For "über", n:1 does not match by itself, as its text has a capital Ü, but it comes in
        // through p:1 of the same meeting.
        raw.exec("CREATE TABLE docs(id TEXT PRIMARY KEY, kind TEXT NOT NULL, meeting_id TEXT, title TEXT NOT NULL, "
                 "body TEXT NOT NULL, people TEXT NOT NULL, at REAL NOT NULL, updated REAL NOT NULL);"
                 "INSERT INTO docs VALUES('n:1', 'note', '1', 'Acme sync', 'ÜBER Roadmap notes', '', 1772442000, 0);"
                 "INSERT INTO docs VALUES('m:9', 'meeting', '9', 'Legacy budget', 'ÜBERALL', '', 1772000000, 0);");
    }
    auto index = make();
    await(index->upsert({doc("m:1", Kind::meeting, "1", "Acme sync", "Mon 9:00", now, "Dana dana@acme.io"),
                         doc("p:1", Kind::prep, "1", "Acme sync", "Going in: the ROADMAP and über-pricing"),
                         doc("m:2", Kind::meeting, "2", "Roadmap review", "Quarterly ÜBER planning", now.addDays(-3),
                             "Min-jun minjun@globex.kr"),
                         doc("p:2", Kind::prep, "2", "Roadmap review", "예산은 그대로", now.addDays(-3)),
                         doc("m:3", Kind::meeting, "3", "İstanbul office", "budget and dana", now.addDays(-3)),
                         doc("p:3", Kind::prep, "3", "İstanbul office", "nothing to see", now.addDays(-3)),
                         doc("m:4", Kind::meeting, "4", "예산 검토", "분기 예산 roadmap", now.addDays(-40)),
                         doc("b:1", Kind::brief, std::nullopt, "Daily briefing · Mar 1", "Budget first, then 예산",
                             now.addDays(-1)),
                         doc("m:9", Kind::meeting, "9", "Legacy budget", "ÜBERALL", now.addDays(-5))}));
    const QStringList queries{QStringLiteral("roadmap"),       QStringLiteral("über"),
                              QStringLiteral("dana budget"),   QStringLiteral("예산"),
                              QStringLiteral("İstanbul"),      QStringLiteral("roadmap 예산 über"),
                              QStringLiteral("minjun@globex"), QStringLiteral("acme pricing roadmap")};
    for (const QString &query : queries) {
        SCOPED_TRACE(query.toStdString());
        const auto hits = await(index->search(query, 20, now));
        // Without this, two empty lists would count as equal and the comparison would prove
        // nothing.
        EXPECT_FALSE(hits.isEmpty());
        EXPECT_EQ(hits, rankedByPlainStatement(path, query));
    }
}

TEST_F(SearchIndexTest, removeFamily)
{
    auto index = make();
    const QDateTime day = now;
    // Three documents share meeting a, so a removal that went by meeting id instead of by document
    // would show in the lists below. The briefing is 400 days old, for the prune step.
    QList<Doc> docs{doc("m:a", Kind::meeting, "a", "Plan a", "x", day),
                    doc("m:b", Kind::meeting, "b", "Plan b", "x", day.addSecs(3600)),
                    doc("m:c", Kind::meeting, "c", "Plan c", "x", day.addDays(1)), // at the window's end: outside
                    doc("p:a", Kind::prep, "a", "Plan a", "x", day),
                    doc("n:a", Kind::note, "a", "Plan a", "x", day),
                    doc("b:1", Kind::brief, std::nullopt, "Plan brief", "x", day.addDays(-400))};
    await(index->upsert(docs));
    // The window takes in its start but not its end, and the last argument names what to keep. m:a
    // is removed, m:b is kept by name, and m:c starts exactly at the end.
    await(index->removeMeetings(day, day.addDays(1), {QStringLiteral("m:b")}));
    // Five rows are left but four hits: the note and the prep of meeting a make one, and m:b, m:c
    // and the briefing one each.
    EXPECT_EQ(ids(await(index->search(QStringLiteral("plan"), 20, now))).size(), 4);
    RawDatabase raw(path);
    EXPECT_EQ(raw.value("SELECT group_concat(id, ',') FROM (SELECT id FROM docs ORDER BY id)"),
              QStringLiteral("b:1,m:b,m:c,n:a,p:a"));
    log.flushed();
    ASSERT_EQ(log.withEvent(QStringLiteral("search.meetings_removed")).size(), 1u);
    EXPECT_EQ(log.withEvent(QStringLiteral("search.meetings_removed"))[0].fields->value(QStringLiteral("count")), QStringLiteral("1"));

    // The limit lies 366 days back, so the briefing from 400 days ago goes and the others stay.
    await(index->prune(now.addDays(-366)));
    EXPECT_EQ(raw.value("SELECT count(*) FROM docs WHERE id = 'b:1'"), QStringLiteral("0"));
    // Takes out the prep document but leaves the user's note; the briefing is gone already.
    await(index->removeGenerated());
    EXPECT_EQ(raw.value("SELECT group_concat(id, ',') FROM (SELECT id FROM docs ORDER BY id)"), QStringLiteral("m:b,m:c,n:a"));
    await(index->remove(QStringLiteral("n:a")));
    EXPECT_EQ(raw.value("SELECT group_concat(id, ',') FROM (SELECT id FROM docs ORDER BY id)"), QStringLiteral("m:b,m:c"));
    EXPECT_TRUE(await(index->removeAll()));
    // A reader that opens the file now finds it empty; the next write makes it anew.
    EXPECT_EQ(RawDatabase(path).value("SELECT count(*) FROM docs"), QStringLiteral("<error>"));
    EXPECT_EQ(await(index->upsert(meeting("d", "Plan d", "x"))), 1);
    RawDatabase after(path);
    EXPECT_EQ(after.value("SELECT group_concat(id, ',') FROM docs"), QStringLiteral("m:d"));
    // One match shows that the trigram table was made anew with the file and holds nothing of the
    // removed plans.
    EXPECT_EQ(after.value("SELECT count(*) FROM docs_fts WHERE docs_fts MATCH '\"plan\"'"), QStringLiteral("1"));
}

TEST_F(SearchIndexTest, writesOfAnotherGenerationAreDropped)
{
    auto index = make();
    const QDateTime day = now;
    // Written as generation 0, before the index moves on to generation 1.
    await(index->upsert({doc("m:kept", Kind::meeting, "kept", "Kept", "x", day)}, 0));
    index->setGeneration(1);
    EXPECT_EQ(index->generation(), 1u);
    // Just the first case must be dropped. A call that names no generation runs whatever the
    // current one is.
    const struct {
        const char *name;
        std::optional<quint64> generation;
        bool runs;
    } cases[] = {{"an older generation", 0, false}, {"the current one", 1, true}, {"none named", std::nullopt, true}};
    RawDatabase raw(path);
    for (const auto &c : cases) {
        const QString id = QStringLiteral("m:") + QString::fromLatin1(c.name);
        // Returns 0 for a dropped write, the same as for one that changed nothing. The id is new
        // in each round, so here 0 can only mean dropped.
        EXPECT_EQ(await(index->upsert({doc(id, Kind::meeting, "x", "New", "x", day)}, c.generation)), c.runs ? 1 : 0)
            << c.name;
        await(index->remove(QStringLiteral("m:kept"), c.generation));
        // Either of the two removals would take m:kept away, so finding it still there in the
        // first round shows that both were dropped.
        await(index->removeMeetings(day, day.addDays(1), {id}, c.generation));
        EXPECT_EQ(raw.value("SELECT count(*) FROM docs WHERE id = 'm:kept'"), QString::fromLatin1(c.runs ? "0" : "1")) << c.name;
        // Puts the document back for the next round. No generation is named, so this runs in every
        // round.
        await(index->upsert({doc("m:kept", Kind::meeting, "kept", "Kept", "x", day)}));
    }
}

TEST_F(SearchIndexTest, noteDatesPreferTheMeetingDocument)
{
    auto index = make();
    const QDateTime meetingStart = now.addDays(-3);
    const QDateTime noteAt = now.addDays(-2);
    // Meeting 1 has a meeting document and a note with different dates, meeting 2 a note alone,
    // and meeting 3 nothing.
    await(index->upsert({doc("m:1", Kind::meeting, "1", "One", "x", meetingStart),
                         doc("n:1", Kind::note, "1", "One", "x", noteAt),
                         doc("n:2", Kind::note, "2", "Two", "x", noteAt)}));
    const auto dates = await(index->noteDates({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // A meeting without documents is left out of the result instead of getting an empty date.
    EXPECT_EQ(dates.size(), 2);
    EXPECT_EQ(dates.value(QStringLiteral("1")), meetingStart);
    EXPECT_EQ(dates.value(QStringLiteral("2")), noteAt);
    EXPECT_FALSE(dates.contains(QStringLiteral("3")));
}

TEST_F(SearchIndexTest, fileAndFolderAreOwnerOnly)
{
    // With this mask new folders would get 0755 and new files 0644, so the stricter modes below
    // must come from the index itself. The mask belongs to the whole process and is put back
    // before the checks.
    const mode_t previous = ::umask(022);
    auto index = make();
    await(index->upsert(meeting("1", "Plan", "x")));
    ::umask(previous);
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    // Checked while the index is open, because SQLite removes the write-ahead log when the last
    // connection closes.
    EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600u);

    // A file made readable by others is set back when it is opened again.
    index.reset();
    ::chmod(QFile::encodeName(path).constData(), 0644);
    index = make();
    // A search is enough to open the file, and opening is what sets the mode back.
    await(index->search(QStringLiteral("plan"), 20, now));
    EXPECT_EQ(modeOf(path), 0600u);
}

// One way to spoil a file. It runs while no index has the file open.
struct DamageCase {
    const char *name;
    std::function<void(const QString &path)> damage;
};

class DamagedFileTest : public SearchIndexTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, isMovedAsideAndReplaced)
{
    // The bodies alone come to 120000 bytes, well above the 32768 that the corruptPages case asks
    // for.
    QList<Doc> many;
    for (int i = 0; i < 400; ++i)
        many << doc(QStringLiteral("m:%1").arg(i), Kind::meeting, QString::number(i), QStringLiteral("Roadmap %1").arg(i),
                    QString(300, QLatin1Char('a' + i % 26)), now.addSecs(i));
    {
        // Closing at the end of this block folds the log into the main file, so the damage hits
        // the data itself.
        auto index = make();
        await(index->upsert(many));
    }
    GetParam().damage(path);

    auto index = make();
    // The first call to meet the damage. Its result is not checked, as the old rows are lost
    // either way; what counts is that the calls after it work.
    await(index->search(QStringLiteral("roadmap"), 20, now));
    EXPECT_EQ(await(index->upsert(meeting("new", "Fresh roadmap", "x"))), 1);
    EXPECT_EQ(ids(await(index->search(QStringLiteral("fresh"), 20, now))), QStringList{QStringLiteral("m:new")});

    log.flushed();
    const auto damaged = log.withEvent(QStringLiteral("search.damaged"));
    // Exactly one report: the replacement file must not be taken for damaged by the calls that
    // follow.
    ASSERT_EQ(damaged.size(), 1u);
    const QString backup = damaged[0].fields->value(QStringLiteral("backup"));
    EXPECT_TRUE(backup.startsWith(QStringLiteral("search.corrupt-"))) << backup.toStdString();
    EXPECT_TRUE(backup.endsWith(QStringLiteral(".sqlite"))) << backup.toStdString();
    // The log gives a bare file name, and the file lies in the same folder as the index.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).dir().filePath(backup)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    testing::Values(DamageCase{"notADatabase",
                               [](const QString &path) {
                                   // With the log and its index gone, SQLite has nothing but the
                                   // overwritten file to go by.
                                   QFile::remove(path + QStringLiteral("-wal"));
                                   QFile::remove(path + QStringLiteral("-shm"));
                                   QFile file(path);
                                   ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                                   // Lacks the header that every SQLite file starts with, so it
                                   // cannot be read as a database at all.
                                   file.write(QByteArray(8192, 'Z'));
                               }},
                    DamageCase{"corruptPages",
                               [](const QString &path) {
                                   QFile file(path);
                                   ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                                   const qint64 size = file.size();
                                   // Makes sure there are pages beyond the first to spoil: more
                                   // than 32768 bytes.
                                   ASSERT_GT(size, 8 * 4096);
                                   // Keep the header page, scribble over every other page.
                                   for (qint64 at = 4096; at < size; at += 4096) {
                                       // The loop starts at 4096, so the header survives and the
                                       // file still looks like a database. The damage shows when a
                                       // later page is read.
                                       file.seek(at);
                                       file.write(QByteArray(4096, '\x7f'));
                                   }
                               }}),
    [](const testing::TestParamInfo<DamageCase> &info) { return info.param.name; });

TEST_F(SearchIndexTest, aRemovedFileIsMadeAgain)
{
    auto index = make();
    await(index->upsert(meeting("1", "Plan", "x")));
    // The index still has the file open. On Unix this removes the name alone, so the connection
    // could go on writing to a file that nobody can find.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    EXPECT_EQ(await(index->upsert(meeting("2", "Plan two", "x"))), 1);
    EXPECT_TRUE(QFileInfo::exists(path));
    // m:1 went with the removed file, and m:2 shows that the write landed in the new one.
    EXPECT_EQ(ids(await(index->search(QStringLiteral("plan"), 20, now))), QStringList{QStringLiteral("m:2")});
}

TEST_F(SearchIndexTest, removeAllLeavesNoTextInAnyFileWhileOpen)
{
    auto index = make();
    QList<Doc> docs;
    for (int i = 0; i < 50; ++i)
        docs += meeting(QString::number(i), QStringLiteral("Zanzibar review %1").arg(i), QStringLiteral("PIN 7731-4490"));
    await(index->upsert(docs));
    await(index->removeAll());
    // The index stays open, as after an account switch: no file beside it holds the removed text.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile file(path + suffix);
        // A file that does not exist holds no text, so it is passed over.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("Zanzibar")) << suffix.toStdString();
        // norm keeps a second copy in lower case, and a leftover of either spelling would give the
        // text away.
        EXPECT_FALSE(bytes.contains("zanzibar")) << suffix.toStdString();
        EXPECT_FALSE(bytes.contains("7731-4490")) << suffix.toStdString();
    }
    // The size of a missing file is 0 as well, so the log may be either gone or empty.
    EXPECT_LE(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    await(index->upsert(meeting("new", "Plan", "x")));
    EXPECT_EQ(ids(await(index->search(QStringLiteral("plan"), 20, now))), QStringList{QStringLiteral("m:new")});
}

// On a full disk no row can be deleted (the write-ahead log cannot grow), yet
// every document must go: none may be found now or after a restart.
TEST(SearchIndexOnAFullDisk, removeAllLeavesNoDocumentEvenWhereNoRowCanBeDeleted)
{
    QV_ON_SMALL_FILE_SYSTEM(8 * 1024 * 1024);
    const QString path = QDir(*QuorvantaTest::SmallFileSystem::folder()).filePath(QStringLiteral("support/search.sqlite"));
    auto clock = std::make_shared<QuorvantaTest::FakeClock>(now);
    QList<Doc> docs;
    for (int i = 0; i < 3000; ++i)
        docs += meeting(QString::number(i), QStringLiteral("Zanzibar review %1").arg(i), QStringLiteral("PIN 7731-4490"));
    {
        // Closed once written: the log is folded into the file and removed, so
        // the next change needs space of its own.
        SearchIndex index(path, clock);
        // Every row must be in the file, or the removal below would have less to prove.
        ASSERT_EQ(await(index.upsert(docs)), 3000);
    }
    // Takes up the free space next to the index, so that the removal has to manage without any.
    const QString filler = QuorvantaTest::SmallFileSystem::fill(QFileInfo(path).path());
    {
        SearchIndex index(path, clock);
        // Must report success even here, and the search after it must not find anything through
        // the same index.
        EXPECT_TRUE(await(index.removeAll()));
        EXPECT_TRUE(await(index.search(QStringLiteral("zanzibar"), 20, now)).isEmpty());
    }
    // Gives the space back before the restart, which the last write needs.
    ASSERT_TRUE(QFile::remove(filler));
    // A new index reads only what the file holds, so rows merely hidden by the earlier one would
    // turn up here.
    SearchIndex restarted(path, clock);
    EXPECT_TRUE(await(restarted.search(QStringLiteral("zanzibar"), 20, now)).isEmpty());
    EXPECT_TRUE(await(restarted.search(QStringLiteral("7731"), 20, now)).isEmpty());
    EXPECT_EQ(await(restarted.upsert(meeting("new", "Plan", "x"))), 1);
}

TEST_F(SearchIndexTest, aLinkInTheFilesPlaceIsNotFollowedAndAPlantedSchemaCannotBeRewritten)
{
    // A link to another file in the index's place.
    QDir().mkpath(QFileInfo(path).path());
    dir.write(QStringLiteral("other.db"), "someone else's data");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("other.db")), path));
    auto index = make();
    EXPECT_EQ(await(index->upsert(meeting("1", "Plan", "x"))), 1);
    // The write succeeded, yet the link's target is unchanged, so the index must have put a file
    // of its own in the link's place.
    EXPECT_EQ(dir.read(QStringLiteral("other.db")), QByteArray("someone else's data"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    index->close();

    // The connection runs in defensive mode: the schema cannot be written directly.
    SearchDatabase database(path, [] { return now; });
    // The handle belongs to database and closes with it, so the test must not close it.
    sqlite3 *db = database.open();
    ASSERT_NE(db, nullptr);
    // Starts at -1 so that a call that sets nothing cannot pass for an answer. The -1 handed to
    // sqlite3_db_config asks for the current setting without changing it.
    int defensive = -1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    EXPECT_EQ(defensive, 1);
    sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    EXPECT_NE(sqlite3_exec(db, "UPDATE sqlite_master SET sql = 'x' WHERE name = 'docs'", nullptr, nullptr, nullptr), SQLITE_OK);
}

QCoro::Task<QList<int>> upsertThenRemoveAll(SearchIndex *index, QList<Doc> docs)
{
    // QCoro tasks start when they are called, so all three operations are under way before the
    // first is awaited. Awaiting each in turn would hide a mistake in their order.
    auto upsert = index->upsert(docs);
    auto removeAll = index->removeAll();
    auto search = index->search(QStringLiteral("plan"), 20, now);
    const int written = co_await std::move(upsert);
    co_await std::move(removeAll);
    const auto hits = co_await std::move(search);
    co_return QList<int>{written, static_cast<int>(hits.size())};
}

TEST_F(SearchIndexTest, operationsRunOneAtATimeInOrder)
{
    auto index = make();
    QList<Doc> docs;
    for (int i = 0; i < 2000; ++i)
        docs << doc(QStringLiteral("m:%1").arg(i), Kind::meeting, QString::number(i), QStringLiteral("Plan %1").arg(i), "x");
    const auto outcome = await(upsertThenRemoveAll(index.get(), docs));
    // The write finished in full before the removal, and the search came after both: 2000 written,
    // none found.
    EXPECT_EQ(outcome, (QList<int>{2000, 0}));
    RawDatabase raw(path);
    EXPECT_EQ(raw.value("SELECT count(*) FROM docs"), QStringLiteral("0"));
}

QCoro::Task<QList<int>> closeWhileQueued(SearchIndex *index, QList<Doc> docs)
{
    // One write and 20 searches are handed over before close() and one search after it. Every task
    // is then awaited, so a wait that never ended would hang the test.
    auto upsert = index->upsert(docs);
    std::vector<QCoro::Task<QList<SearchIndex::Hit>>> searches;
    for (int i = 0; i < 20; ++i)
        searches.push_back(index->search(QStringLiteral("plan"), 20, now));
    index->close();
    auto late = index->search(QStringLiteral("plan"), 20, now);
    const int written = co_await std::move(upsert);
    QList<int> out;
    out << written;
    for (auto &search : searches)
        out << static_cast<int>((co_await std::move(search)).size());
    out << static_cast<int>((co_await std::move(late)).size());
    co_return out;
}

TEST_F(SearchIndexTest, closingEndsEveryWaitAndLeavesNothingHalfWritten)
{
    auto index = make();
    QList<Doc> docs;
    for (int i = 0; i < 3000; ++i)
        docs << doc(QStringLiteral("m:%1").arg(i), Kind::meeting, QString::number(i), QStringLiteral("Plan %1").arg(i), "x");
    const auto outcome = await(closeWhileQueued(index.get(), docs));
    // One number for the write, 20 for the searches and one for the late search.
    ASSERT_EQ(outcome.size(), 22);
    // The write may have run or been dropped, depending on timing, but a number in between would
    // mean that it was cut off. The 20 searches go unchecked for the same reason.
    EXPECT_TRUE(outcome[0] == 0 || outcome[0] == 3000) << outcome[0];
    EXPECT_EQ(outcome.last(), 0);
    EXPECT_TRUE(index->isClosed());

    RawDatabase raw(path);
    const QString count = raw.value("SELECT count(*) FROM docs");
    // "<error>" stands for a file without the table, when closing came before it was made.
    EXPECT_TRUE(count == QStringLiteral("0") || count == QStringLiteral("3000") || count == QStringLiteral("<error>"))
        << count.toStdString();
}

} // namespace

// At rest the connection gives its page cache back; the next search reads
// what it needs from the file and finds the same rows.
TEST_F(SearchIndexTest, anIdleConnectionGivesItsPageCacheBackAndSearchesAsBefore)
{
    auto index = make();
    index->setCacheReleaseDelay(std::chrono::milliseconds(20));
    QList<Doc> docs;
    // Each text is repeated 20 times, so the 300 bodies come to more than 150000 bytes and the
    // cache has something to hold.
    for (int i = 0; i < 300; ++i)
        docs += meeting(QString::number(i), QStringLiteral("Planning %1").arg(i),
                        QStringLiteral("Budget review for team %1, ").arg(i).repeated(20), now.addSecs(-60 * i));
    ASSERT_EQ(await(index->upsert(docs)), 300);
    const QStringList found = ids(await(index->search(QStringLiteral("team 217"), 20, now)));
    ASSERT_EQ(found, QStringList{QStringLiteral("m:217")});
    const qint64 warm = await(index->cacheBytes());
    // Without a well-filled cache at the start, the later drop to a quarter would mean little.
    ASSERT_GT(warm, 64 * 1024);

    // Each look restarts the wait, so the looks are spaced wider than it.
    qint64 rested = warm;
    // Looks at most 50 times, 100 ms apart, so about 5 seconds in all, and stops as soon as the
    // cache is down to a quarter. A slow machine gets time without a fast one waiting.
    for (int look = 0; look < 50 && rested > warm / 4; ++look) {
        QThread::msleep(100);
        rested = await(index->cacheBytes());
    }
    EXPECT_LE(rested, warm / 4);
    // Runs with the cache given back, so the same row must now come from the file.
    EXPECT_EQ(ids(await(index->search(QStringLiteral("team 217"), 20, now))), found);
}

} // namespace SearchIndexTestCases
