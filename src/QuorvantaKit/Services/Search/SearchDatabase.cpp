/*
 * Keeps the search documents in one SQLite file, with a full-text index and a narrow key table
 * that triggers hold in step with the documents. Operations on rows run inside withRecovery and
 * fetch the connection from open(), which creates, upgrades and checks the file when needed.
 * SQLite result codes go through note(), which raises a shared damage flag; a damaged file is
 * moved aside or dropped and the operation runs once more on a new one. Failures do not throw
 * here: they end as false, zero or an empty result, many of them with a log entry.
 */
#include "Services/Search/SearchDatabase.h"

#include "Services/Search/SearchQuery.h"
#include "Services/Search/SearchStatement.h"
#include "Services/Search/SearchTermPlaces.h"
#include "Support/Log.h"
#include "Support/OwnerOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs each time a connection is opened, hence IF NOT EXISTS throughout. The norm column is left
// to migrationSQL, so that a new file and an old one reach the same table by the same path.
const char *const schemaSQL =
    "PRAGMA journal_mode=WAL;\n"
    "CREATE TABLE IF NOT EXISTS docs(\n"
    "    id TEXT PRIMARY KEY, kind TEXT NOT NULL, meeting_id TEXT, title TEXT NOT NULL,\n"
    "    body TEXT NOT NULL, people TEXT NOT NULL, at REAL NOT NULL, updated REAL NOT NULL);\n"
    "CREATE INDEX IF NOT EXISTS docs_meeting ON docs(meeting_id);\n"
    "CREATE INDEX IF NOT EXISTS docs_at ON docs(at);";

// Rows already in the table get NULL in the new column until they are written again; the
// docs_legacy index covers exactly those rows.
const char *const migrationSQL = "ALTER TABLE docs ADD COLUMN norm TEXT";

// The connection's page cache, bounded well below SQLite's default of about
// 2 MB: the index grows with every day seen, and a cache that follows it to
// the default would keep growing the process for weeks. Pages beyond it are
// read again from the file, which the system keeps cached anyway.
const char *const cacheSizeSQL = "PRAGMA cache_size=-256"; // in KiB

// Updating in place keeps the rowid, which docs_fts and docs_keys refer to. The WHERE clause turns
// an identical document into no write at all, so no trigger runs and the change count is 0.
// `updated` is not compared, since a new time stamp alone is no change. IS NOT also compares
// NULLs, which <> would not.
const char *const upsertSQL =
    "INSERT INTO docs(id, kind, meeting_id, title, body, people, at, updated, norm) VALUES(?,?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT(id) DO UPDATE SET kind=excluded.kind, meeting_id=excluded.meeting_id,\n"
    "    title=excluded.title, body=excluded.body, people=excluded.people, at=excluded.at,\n"
    "    updated=excluded.updated, norm=excluded.norm\n"
    "WHERE docs.kind IS NOT excluded.kind OR docs.meeting_id IS NOT excluded.meeting_id\n"
    "    OR docs.title IS NOT excluded.title OR docs.body IS NOT excluded.body\n"
    "    OR docs.people IS NOT excluded.people OR docs.at IS NOT excluded.at\n"
    "    OR docs.norm IS NOT excluded.norm";

// The substring index. The tokenizer name is put in by the caller; it is never outside input.
QByteArray substringIndexSQL(const QString &tokenizer)
{
    // An external-content table: it stores the index and reads the text from docs. Removing an
    // entry therefore needs the old norm exactly as it was indexed, which is why the update
    // trigger deletes with old values before it inserts the new ones. The final 'rebuild' indexes
    // the rows that were there before the triggers.
    return QByteArrayLiteral("CREATE VIRTUAL TABLE docs_fts USING fts5(norm, content='docs', content_rowid='rowid', "
                             "tokenize='")
        + tokenizer.toUtf8()
        + QByteArrayLiteral("');\n"
                            "CREATE INDEX docs_legacy ON docs(id) WHERE norm IS NULL;\n"
                            "CREATE TRIGGER docs_ai AFTER INSERT ON docs BEGIN\n"
                            "    INSERT INTO docs_fts(rowid, norm) VALUES(new.rowid, new.norm);\n"
                            "END;\n"
                            "CREATE TRIGGER docs_ad AFTER DELETE ON docs BEGIN\n"
                            "    INSERT INTO docs_fts(docs_fts, rowid, norm) VALUES('delete', old.rowid, old.norm);\n"
                            "END;\n"
                            "CREATE TRIGGER docs_au AFTER UPDATE ON docs BEGIN\n"
                            "    INSERT INTO docs_fts(docs_fts, rowid, norm) VALUES('delete', old.rowid, old.norm);\n"
                            "    INSERT INTO docs_fts(rowid, norm) VALUES(new.rowid, new.norm);\n"
                            "END;\n"
                            "INSERT INTO docs_fts(docs_fts) VALUES('rebuild');");
}

// The narrow table beside docs: what ordering, grouping and scoring need of
// every document, in rows of a few dozen bytes that a search reads by the
// thousand without touching the documents' text. title_end and people_end
// place the fields in norm (SearchTermPlaces::layout); the triggers keep the
// rest in step with docs and leave the ends NULL, for the writer to set. A
// row whose ends stay NULL is read from docs. tail is norm's last two
// scalars: a term shorter than a trigram that no trigram starts with stands
// there.
const char *const keysSQL =
    "CREATE TABLE docs_keys(doc INTEGER PRIMARY KEY, id TEXT, kind TEXT, meeting_id TEXT, at REAL,\n"
    "    title_end INTEGER, people_end INTEGER, tail TEXT);\n"
    "CREATE INDEX docs_keys_meeting ON docs_keys(meeting_id);\n"
    "CREATE TRIGGER docs_keys_ai AFTER INSERT ON docs BEGIN\n"
    "    INSERT OR REPLACE INTO docs_keys(doc, id, kind, meeting_id, at, tail)\n"
    "        VALUES(new.rowid, new.id, new.kind, new.meeting_id, new.at, substr(new.norm, -2));\n"
    "END;\n"
    "CREATE TRIGGER docs_keys_au AFTER UPDATE ON docs BEGIN\n"
    "    DELETE FROM docs_keys WHERE doc = old.rowid;\n"
    "    INSERT OR REPLACE INTO docs_keys(doc, id, kind, meeting_id, at, tail)\n"
    "        VALUES(new.rowid, new.id, new.kind, new.meeting_id, new.at, substr(new.norm, -2));\n"
    "END;\n"
    "CREATE TRIGGER docs_keys_ad AFTER DELETE ON docs BEGIN\n"
    "    DELETE FROM docs_keys WHERE doc = old.rowid;\n"
    "END;\n"
    "INSERT INTO docs_keys(doc, id, kind, meeting_id, at, tail)\n"
    "    SELECT rowid, id, kind, meeting_id, at, substr(norm, -2) FROM docs;";

// The trigram table's list of trigrams, for terms shorter than a trigram; a
// table of the connection only, nothing in the file.
const char *const vocabularySQL = "CREATE VIRTUAL TABLE IF NOT EXISTS temp.docs_vocab USING fts5vocab(main, docs_fts, row)";

// By rowid for installKeys, which reads rowids from docs; the variant below goes by id for upsert,
// which does not know the rowid.
const char *const keyEndsSQL = "UPDATE docs_keys SET title_end = ?, people_end = ? WHERE doc = ?";
const char *const keyEndsByIdSQL =
    "UPDATE docs_keys SET title_end = ?, people_end = ? WHERE doc = (SELECT rowid FROM docs WHERE id = ?)";

const Log::Category category = Log::Category::app;

void logEvent(Log::Level level, const QString &event, const Log::Fields &fields = {})
{
    Log::shared().write(level, category, event, std::nullopt, fields);
}

using Statement = SearchStatement;

double seconds(const QDateTime &date) { return SearchStatement::seconds(date); }

QDateTime dateFromSeconds(double value) { return SearchStatement::date(value); }

bool isDamage(int rc)
{
    // Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff is 11, SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Device and inode together identify a file whatever its name. On failure the two outputs keep
// their values.
bool statFile(const QString &path, quint64 &device, quint64 &inode)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    device = static_cast<quint64>(info.st_dev);
    inode = static_cast<quint64>(info.st_ino);
    return true;
}

// "search.sqlite" -> "search.corrupt-<seconds>.sqlite"; never the name of an existing file.
QString backupPath(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first position belongs to the name: ".index" is all stem and has no extension.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString base = stem + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentSecsSinceEpoch());
    QString candidate = info.dir().filePath(base + extension);
    // A second backup within the same second gets a number: "search.corrupt-100.sqlite" is
    // followed by "search.corrupt-100-1.sqlite".
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = info.dir().filePath(base + QLatin1Char('-') + QString::number(n) + extension);
    return candidate;
}

} // namespace

// Nothing is opened here; the first operation that calls open() creates the file.
SearchDatabase::SearchDatabase(QString path, std::function<QDateTime()> now, QString tokenizer)
    : m_path(std::move(path)), m_now(std::move(now)), m_tokenizer(std::move(tokenizer))
{
}

SearchDatabase::~SearchDatabase() { close(); }

// May be called repeatedly. sqlite3_close_v2 accepts statements that are still alive and frees the
// connection once they are finalized. The two flags describe the file behind the connection, so
// they go with it and open() works them out again.
void SearchDatabase::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_hasSubstringIndex = false;
    m_hasKeys = false;
}

void SearchDatabase::releaseMemory()
{
    // Gives back what the connection can spare, such as unused cache pages, and leaves it open.
    if (m_db)
        sqlite3_db_release_memory(m_db);
}

// Bytes held by the page cache at the moment, 0 without a connection. SQLite wants a place for the
// high-water mark as well, which is not used.
qint64 SearchDatabase::cacheBytes() const
{
    if (!m_db)
        return 0;
    int current = 0;
    int highest = 0;
    sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
    return current;
}

// Title, people, body, in this order and with one space between them: SearchTermPlaces::layout
// finds the ends of the fields in this text, so a change here has to be matched there, and stored
// rows would no longer fit.
QString SearchDatabase::norm(const SearchIndex::Doc &doc)
{
    return (doc.title + QLatin1Char(' ') + doc.people + QLatin1Char(' ') + doc.body).toLower();
}

// Called with any result code; those that are not damage, such as SQLITE_BUSY or SQLITE_ROW, leave
// the flag alone. The code is kept for the log entry in recover(). The flag stays up until open()
// or withRecovery clears it.
void SearchDatabase::note(int rc)
{
    if (isDamage(rc)) {
        m_damaged = true;
        m_damageCode = rc;
    }
}

// Compares the file now at the path with the one open() recorded. A missing file counts as
// replaced.
bool SearchDatabase::fileWasReplaced() const
{
    quint64 device = 0;
    quint64 inode = 0;
    if (!statFile(m_path, device, inode))
        return true;
    return device != m_device || inode != m_inode;
}

// Runs one or more statements and stops at the first that fails; those before it stay in effect
// unless the caller has a transaction open. A failure is logged and passed to note().
bool SearchDatabase::exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return true;
    Log::Fields fields;
    if (message)
        fields.insert(QStringLiteral("sqlite"), QString::fromUtf8(message));
    logEvent(Log::Level::error, QStringLiteral("search.sql_failed"), fields);
    sqlite3_free(message);
    note(rc);
    return false;
}

bool SearchDatabase::hasColumn(sqlite3 *db, const char *name)
{
    Statement statement(db, "PRAGMA table_info(docs)");
    if (!statement.ok())
        return false;
    int rc;
    // Column 1 of table_info is the column's name. A read that breaks off also ends as false, with
    // its code noted.
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (statement.text(1) == QLatin1String(name))
            return true;
    }
    note(rc);
    return false;
}

bool SearchDatabase::hasObject(sqlite3 *db, const char *name)
{
    Statement test(db, "SELECT 1 FROM sqlite_master WHERE name = ?");
    if (!test.ok())
        return false;
    // SQLITE_STATIC makes SQLite read the name in place, so it must stay valid until the statement
    // is gone; the callers pass literals.
    sqlite3_bind_text(test.get(), 1, name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(test.get());
    if (rc == SQLITE_ROW)
        return true;
    note(rc);
    return false;
}

bool SearchDatabase::installSubstringIndex(sqlite3 *db)
{
    // An index that exists is taken as it is, so a different tokenizer has no effect on a file
    // that already has one.
    if (hasObject(db, "docs_fts"))
        return true;
    if (m_damaged || !exec(db, "BEGIN"))
        return false;
    // Table, triggers and first fill are committed together. The check above looks for docs_fts
    // alone, so a half-made set left in the file would pass for a complete one.
    if (exec(db, substringIndexSQL(m_tokenizer).constData()) && exec(db, "COMMIT")) {
        logEvent(Log::Level::info, QStringLiteral("search.index_created"));
        return true;
    }
    exec(db, "ROLLBACK");
    logEvent(Log::Level::warning, QStringLiteral("search.index_unavailable"));
    return false;
}

bool SearchDatabase::installKeys(sqlite3 *db)
{
    if (hasObject(db, "docs_keys"))
        return true;
    // A file from before the table: made and filled in one transaction, the
    // ends of every row with norm worked out here.
    if (m_damaged || !exec(db, "BEGIN"))
        return false;
    bool done = exec(db, keysSQL);
    // Both statements live in this block, so they are finalized before the COMMIT or ROLLBACK
    // below.
    if (done) {
        Statement rows(db, "SELECT rowid, title, people, norm FROM docs WHERE norm IS NOT NULL");
        Statement ends(db, keyEndsSQL);
        done = rows.ok() && ends.ok();
        int rc = SQLITE_DONE;
        while (done && (rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            const auto places = SearchTermPlaces::layout(rows.text(1), rows.text(2), rows.text(3));
            if (!places)
                continue;
            // A statement that has been stepped takes new values only after a reset.
            sqlite3_reset(ends.get());
            sqlite3_bind_int(ends.get(), 1, places->first);
            sqlite3_bind_int(ends.get(), 2, places->second);
            ends.bindRowid(3, rows.integer(0));
            const int written = sqlite3_step(ends.get());
            note(written);
            done = written == SQLITE_DONE;
        }
        note(rc);
        // The loop must have reached the end of docs. If reading stopped early, some rows would
        // lack their ends, so the whole table is rolled back.
        done = done && rc == SQLITE_DONE;
    }
    if (done && !m_damaged && exec(db, "COMMIT")) {
        logEvent(Log::Level::info, QStringLiteral("search.keys_created"));
        return true;
    }
    exec(db, "ROLLBACK");
    logEvent(Log::Level::warning, QStringLiteral("search.keys_unavailable"));
    return false;
}

// Returns the open connection, or null when the file cannot be opened or replaced. Operations call
// it each time instead of keeping the pointer, because a replaced file or a recovery closes the
// connection.
sqlite3 *SearchDatabase::open()
{
    if (m_db && fileWasReplaced()) {
        // Removed or replaced behind our back: the connection would go on
        // writing into a file nobody reads. Start over on what is there now.
        logEvent(Log::Level::notice, QStringLiteral("search.file_replaced"));
        close();
    }
    // The second round is for a file found damaged during set-up: recover() closes it and clears
    // the path, and the loop starts on a new one. If that is damaged too, the loop ends without a
    // connection and null is returned.
    for (int attempt = 0; attempt < 2 && !m_db; ++attempt) {
        const QByteArray path = QFile::encodeName(m_path);
        OwnerOnlyFolder::make(QFileInfo(m_path).absolutePath());
        // The index is a cache: a link in its place is removed, never followed.
        struct stat link {};
        // lstat looks at the link itself, where stat would report the file it points to.
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            ::unlink(path.constData());
            logEvent(Log::Level::warning, QStringLiteral("search.link_removed"));
        }
        // Create the file owner-only before SQLite opens it, so it is never
        // readable by others.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        // The mode given to open applies to new files only, so an existing file is narrowed here.
        // When this open fails, the failure is left for sqlite3_open_v2 to report.
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }

        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(path.constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                                       nullptr);
        // SQLite usually hands out a connection even when opening fails. It holds the error
        // message and must still be closed.
        if (rc != SQLITE_OK) {
            Log::Fields fields;
            if (db)
                fields.insert(QStringLiteral("sqlite"), QString::fromUtf8(sqlite3_errmsg(db)));
            logEvent(Log::Level::error, QStringLiteral("search.open_failed"), fields);
            sqlite3_close(db);
            return nullptr;
        }
        // A planted file's schema cannot run its own tricks (writable schema,
        // writes into the substring index's shadow tables).
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // Recorded for fileWasReplaced(), which compares it at the next call.
        statFile(m_path, m_device, m_inode);
        m_db = db;
        // From here the flag speaks of this file alone; the set-up steps below raise it through
        // note().
        m_damaged = false;

        exec(db, cacheSizeSQL);
        exec(db, schemaSQL);
        // The column has to exist before the substring index is installed, whose triggers and
        // partial index name it.
        if (!m_damaged && !hasColumn(db, "norm"))
            exec(db, migrationSQL);
        if (!m_damaged)
            m_hasSubstringIndex = installSubstringIndex(db);
        // The narrow table serves only searches through the trigram table.
        if (!m_damaged && m_hasSubstringIndex)
            m_hasKeys = SearchTermPlaces::install(db) && installKeys(db) && exec(db, vocabularySQL);
        // Damage alone discards the file. When a set-up step fails for another reason, the
        // connection is still returned, and an index or key table that could not be installed
        // leaves its flag false.
        if (m_damaged && !recover("open"))
            return nullptr;
    }
    return m_db;
}

// Gets the damaged file out of the way and returns whether the path is free for a new one. It
// creates nothing itself; the next open() does.
bool SearchDatabase::recover(const char *where)
{
    Log::Fields fields{{QStringLiteral("op"), QString::fromLatin1(where)}, {QStringLiteral("rc"), m_damageCode}};
    // The message belongs to the connection, so it is read before close().
    if (m_db)
        fields.insert(QStringLiteral("sqlite"), QString::fromUtf8(sqlite3_errmsg(m_db)));
    close();
    m_damaged = false;

    const QString backup = backupPath(m_path);
    bool moved = QFile::rename(m_path, backup);
    if (moved) {
        // The write-ahead log can hold commits that are not yet in the main file, and SQLite finds
        // it by name, so it moves along with the backup. The -shm file is only an index into that
        // log and is removed.
        QFile::rename(m_path + QStringLiteral("-wal"), backup + QStringLiteral("-wal"));
        fields.insert(QStringLiteral("backup"), QFileInfo(backup).fileName());
    } else {
        // The index is a cache: a file that cannot be moved aside is dropped.
        moved = QFile::remove(m_path);
        QFile::remove(m_path + QStringLiteral("-wal"));
    }
    QFile::remove(m_path + QStringLiteral("-shm"));
    fields.insert(QStringLiteral("recreated"), moved);
    logEvent(Log::Level::error, QStringLiteral("search.damaged"), fields);
    return moved;
}

template <typename F>
auto SearchDatabase::withRecovery(F &&operation) -> decltype(operation())
{
    // Clears what an earlier operation left behind, so that the test below speaks of this run.
    m_damaged = false;
    auto result = operation();
    // One retry at most, and only if the damaged file was moved or removed. The second run meets
    // an empty index: an upsert then stores just its own documents and a search finds nothing. An
    // operation must therefore be repeatable and fetch the connection through open() itself, since
    // recover() has closed the old one.
    if (m_damaged && recover("query")) {
        m_damaged = false;
        result = operation();
    }
    return result;
}

// Returns how many rows were inserted or really changed: a new document, one with a new title and
// an identical one give 2. The batch is one transaction, so a rollback returns 0.
int SearchDatabase::upsert(const QList<SearchIndex::Doc> &docs)
{
    if (docs.isEmpty())
        return 0;
    return withRecovery([&]() -> int {
        sqlite3 *db = open();
        if (!db)
            return 0;
        exec(db, "BEGIN");
        Statement statement(db, upsertSQL);
        if (!statement.ok()) {
            note(statement.prepareCode());
            logEvent(Log::Level::error, QStringLiteral("search.sql_failed"),
                     {{QStringLiteral("op"), QStringLiteral("upsert.prepare")}, {QStringLiteral("rc"), statement.prepareCode()}});
            exec(db, "ROLLBACK");
            return 0;
        }
        // Prepared only when the key table is there; without the table the statement could not be
        // compiled.
        std::optional<Statement> ends;
        if (m_hasKeys) {
            ends.emplace(db, keyEndsByIdSQL);
            if (!ends->ok()) {
                note(ends->prepareCode());
                exec(db, "ROLLBACK");
                return 0;
            }
        }
        int changed = 0;
        int failed = 0;
        for (const SearchIndex::Doc &doc : docs) {
            const QString normalised = norm(doc);
            sqlite3_reset(statement.get());
            statement.bind(1, doc.id);
            statement.bind(2, SearchIndex::rawValue(doc.kind));
            statement.bind(3, doc.meetingID);
            statement.bind(4, doc.title);
            statement.bind(5, doc.body);
            statement.bind(6, doc.people);
            statement.bind(7, seconds(doc.at));
            statement.bind(8, seconds(m_now()));
            statement.bind(9, normalised);
            const int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE) {
                // 1 for an insert or a real update, 0 when the WHERE clause held the write back;
                // rows written by triggers are not counted. It is read before the next statement
                // runs, which sets a count of its own. An unchanged row skips the step below,
                // because its ends are still in place.
                const int written = sqlite3_changes(db);
                changed += written;
                // The triggers left the row's ends NULL.
                if (written > 0 && ends) {
                    if (const auto places = SearchTermPlaces::layout(doc.title, doc.people, normalised)) {
                        sqlite3_reset(ends->get());
                        sqlite3_bind_int(ends->get(), 1, places->first);
                        sqlite3_bind_int(ends->get(), 2, places->second);
                        ends->bind(3, doc.id);
                        const int set = sqlite3_step(ends->get());
                        if (set != SQLITE_DONE) {
                            note(set);
                            ++failed;
                        }
                    }
                }
            } else {
                note(rc);
                // One failed document does not stop the batch: the others are committed, and the
                // number of failures is logged at the end.
                ++failed;
            }
        }
        sqlite3_reset(statement.get());
        // Nothing from a damaged file is kept. The flag stays up, so withRecovery runs the whole
        // batch again on a new file.
        if (m_damaged) {
            exec(db, "ROLLBACK");
            return 0;
        }
        if (!exec(db, "COMMIT")) {
            // A COMMIT that fails, on a full disk for example, can leave the transaction open, and
            // the next BEGIN would then fail.
            exec(db, "ROLLBACK");
            return 0;
        }
        if (failed > 0)
            logEvent(Log::Level::error, QStringLiteral("search.sql_failed"),
                     {{QStringLiteral("op"), QStringLiteral("upsert.step")},
                      {QStringLiteral("failed"), failed},
                      {QStringLiteral("of"), static_cast<int>(docs.size())}});
        return changed;
    });
}

// An id that is not stored is no error. The delete triggers take the row out of docs_fts and
// docs_keys as well. The 0 returned inside means nothing; withRecovery needs a value to hand back.
void SearchDatabase::remove(const QString &id)
{
    withRecovery([&]() -> int {
        sqlite3 *db = open();
        if (!db)
            return 0;
        Statement statement(db, "DELETE FROM docs WHERE id = ?");
        if (!statement.ok())
            return 0;
        statement.bind(1, id);
        note(sqlite3_step(statement.get()));
        return 0;
    });
}

// Deletes the meeting documents from `from` up to but not including `to`, except those whose
// document id is in `keeping`. As the end is left out, neighbouring windows share no document. An
// empty `keeping` clears the window.
void SearchDatabase::removeMeetings(const QDateTime &from, const QDateTime &to, const QSet<QString> &keeping)
{
    withRecovery([&]() -> int {
        sqlite3 *db = open();
        if (!db)
            return 0;
        // One transaction: a close or a failure in the middle leaves the window as it was.
        if (!exec(db, "BEGIN"))
            return 0;
        // The ids are collected first, so that reading has finished before rows are deleted from
        // the same table.
        QStringList ids;
        {
            Statement select(db, "SELECT id FROM docs WHERE kind = 'meeting' AND at >= ? AND at < ?");
            if (!select.ok()) {
                exec(db, "ROLLBACK");
                return 0;
            }
            select.bind(1, seconds(from));
            select.bind(2, seconds(to));
            int rc;
            while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
                // SQLite allows NULL in a TEXT primary key.
                if (select.isNull(0))
                    continue;
                const QString id = select.text(0);
                if (!keeping.contains(id))
                    ids << id;
            }
            note(rc);
        }
        {
            Statement remove(db, "DELETE FROM docs WHERE id = ?");
            for (const QString &id : std::as_const(ids)) {
                if (!remove.ok())
                    break;
                sqlite3_reset(remove.get());
                remove.bind(1, id);
                note(sqlite3_step(remove.get()));
            }
        }
        if (m_damaged || !exec(db, "COMMIT")) {
            exec(db, "ROLLBACK");
            return 0;
        }
        if (!ids.isEmpty())
            logEvent(Log::Level::info, QStringLiteral("search.meetings_removed"),
                     {{QStringLiteral("count"), static_cast<int>(ids.size())}});
        return 0;
    });
}

// Deletes the documents of kind prep and brief; those of other kinds stay.
void SearchDatabase::removeGenerated()
{
    withRecovery([&]() -> int {
        if (sqlite3 *db = open())
            exec(db, "DELETE FROM docs WHERE kind IN ('prep', 'brief')");
        return 0;
    });
}

bool SearchDatabase::removeAll()
{
    // The file goes, and the next operation makes a new one: removing a file
    // needs no free space, where deleting its rows grows the write-ahead log
    // and fails on a full disk. Nothing of the removed documents stays in any
    // file the index keeps.
    close();
    const QByteArray path = QFile::encodeName(m_path);
    // A file that is already gone counts as removed, and leftover side files are still cleared.
    if (::unlink(path.constData()) == 0 || errno == ENOENT) {
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            ::unlink((path + suffix).constData());
        // Syncing the folder makes the removals themselves durable; without it a power loss could
        // bring the names back.
        const int folder = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        logEvent(Log::Level::info, QStringLiteral("search.removed_all"));
        return true;
    }
    // Copied at once, because logging may make calls that overwrite errno.
    const int code = errno;
    logEvent(Log::Level::warning, QStringLiteral("search.remove_file_failed"),
             {{QStringLiteral("errno"), code}, {QStringLiteral("error"), QString::fromLocal8Bit(std::strerror(code))}});

    // The file cannot be removed (its folder is read-only, say): its rows are
    // deleted instead, and the outcome says whether that worked.
    return withRecovery([&]() -> bool {
        sqlite3 *db = open();
        if (!db || !exec(db, "DELETE FROM docs"))
            return false;
        // Nothing of the removed rows may stay on disk: not in the substring
        // index's segments, not in free pages, not in the write-ahead log.
        if (m_hasSubstringIndex && !exec(db, "INSERT INTO docs_fts(docs_fts) VALUES('delete-all')"))
            return false;
        // VACUUM rewrites the file without its free pages and writes through the write-ahead log,
        // so the checkpoint that empties the log has to come after it. VACUUM may also renumber
        // the rowids of docs, which docs_fts and docs_keys rely on; here the table is empty, so
        // nothing can drift apart.
        return exec(db, "VACUUM") && exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    });
}

// Deletes documents dated before the given time; one dated exactly at it stays.
void SearchDatabase::prune(const QDateTime &before)
{
    withRecovery([&]() -> int {
        sqlite3 *db = open();
        if (!db)
            return 0;
        Statement statement(db, "DELETE FROM docs WHERE at < ?");
        if (!statement.ok()) {
            logEvent(Log::Level::error, QStringLiteral("search.sql_failed"),
                     {{QStringLiteral("op"), QStringLiteral("prune")},
                      {QStringLiteral("sqlite"), QString::fromUtf8(sqlite3_errmsg(db))}});
            return 0;
        }
        statement.bind(1, seconds(before));
        const int rc = sqlite3_step(statement.get());
        note(rc);
        if (rc != SQLITE_DONE)
            logEvent(Log::Level::error, QStringLiteral("search.sql_failed"),
                     {{QStringLiteral("op"), QStringLiteral("prune")},
                      {QStringLiteral("sqlite"), QString::fromUtf8(sqlite3_errmsg(db))}});
        return 0;
    });
}

QList<SearchIndex::Hit> SearchDatabase::search(const QString &query, int limit, const QDateTime &now)
{
    return searchWith(query, limit, now, false);
}

QList<SearchIndex::Hit> SearchDatabase::referenceSearch(const QString &query, int limit, const QDateTime &now)
{
    return searchWith(query, limit, now, true);
}

// Shared by both searches, which differ only in the flag handed to searchOpen. The terms are
// worked out first, so a query without any returns at once and does not open or create the file.
QList<SearchIndex::Hit> SearchDatabase::searchWith(const QString &query, int limit, const QDateTime &now, bool reference)
{
    const QStringList terms = SearchQuery::terms(query);
    if (terms.isEmpty())
        return {};
    return withRecovery([&]() -> QList<SearchIndex::Hit> {
        sqlite3 *db = open();
        return db ? searchOpen(db, terms, limit, now, reference) : QList<SearchIndex::Hit>();
    });
}

// Looks up a date for each meeting. A meeting with no dated document is missing from the result,
// so callers must expect fewer entries than ids.
QHash<QString, QDateTime> SearchDatabase::noteDates(const QStringList &meetingIDs)
{
    if (meetingIDs.isEmpty())
        return {};
    return withRecovery([&]() -> QHash<QString, QDateTime> {
        QHash<QString, QDateTime> dates;
        sqlite3 *db = open();
        if (!db)
            return dates;
        Statement statement(db, "SELECT at FROM docs WHERE id = ?");
        if (!statement.ok())
            return dates;
        // A single read transaction lets all lookups see the same state and saves taking a lock
        // for each. The lookups also work without it, so a failed BEGIN is only remembered, to
        // leave out the COMMIT.
        const bool inTransaction = exec(db, "BEGIN");
        for (const QString &meetingID : meetingIDs) {
            // The order is the preference: for id 42, "m:42" is tried first and "n:42" only when
            // that has no row or no date.
            for (const QString &prefix : {QStringLiteral("m:"), QStringLiteral("n:")}) {
                sqlite3_reset(statement.get());
                statement.bind(1, prefix + meetingID);
                const int rc = sqlite3_step(statement.get());
                note(rc);
                if (rc == SQLITE_ROW && !statement.isNull(0)) {
                    dates.insert(meetingID, dateFromSeconds(statement.real(0)));
                    break;
                }
            }
        }
        // A lookup that found a row stops there and keeps its read open; the reset ends it before
        // the COMMIT.
        sqlite3_reset(statement.get());
        if (inTransaction)
            exec(db, "COMMIT");
        return dates;
    });
}
