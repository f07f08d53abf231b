#include "Services/Search/SearchDatabase.h"

#include "Services/Search/SearchQuery.h"
#include "Support/Log.h"
#include "Support/OwnerOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const schemaSQL =
    "PRAGMA journal_mode=WAL;\n"
    "CREATE TABLE IF NOT EXISTS docs(\n"
    "    id TEXT PRIMARY KEY, kind TEXT NOT NULL, meeting_id TEXT, title TEXT NOT NULL,\n"
    "    body TEXT NOT NULL, people TEXT NOT NULL, at REAL NOT NULL, updated REAL NOT NULL);\n"
    "CREATE INDEX IF NOT EXISTS docs_meeting ON docs(meeting_id);\n"
    "CREATE INDEX IF NOT EXISTS docs_at ON docs(at);";

const char *const migrationSQL = "ALTER TABLE docs ADD COLUMN norm TEXT";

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

const Log::Category category = Log::Category::app;

void logEvent(Log::Level level, const QString &event, const Log::Fields &fields = {})
{
    Log::shared().write(level, category, event, std::nullopt, fields);
}

// A prepared statement, finalised on every path.
class Statement {
public:
    Statement(sqlite3 *db, const QByteArray &sql) { m_rc = sqlite3_prepare_v2(db, sql.constData(), -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    int prepareCode() const { return m_rc; }
    sqlite3_stmt *get() const { return m_stmt; }

    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, const std::optional<QString> &text)
    {
        if (text)
            bind(index, *text);
        else
            sqlite3_bind_null(m_stmt, index);
    }
    void bind(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }

    QString text(int column) const
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        if (!bytes)
            return {};
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

double seconds(const QDateTime &date) { return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0; }

QDateTime dateFromSeconds(double value)
{
    if (!std::isfinite(value))
        value = 0;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(value * 1000.0)), Qt::UTC);
}

bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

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
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString base = stem + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentSecsSinceEpoch());
    QString candidate = info.dir().filePath(base + extension);
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = info.dir().filePath(base + QLatin1Char('-') + QString::number(n) + extension);
    return candidate;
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

} // namespace

SearchDatabase::SearchDatabase(QString path, std::function<QDateTime()> now, QString tokenizer)
    : m_path(std::move(path)), m_now(std::move(now)), m_tokenizer(std::move(tokenizer))
{
}

SearchDatabase::~SearchDatabase() { close(); }

void SearchDatabase::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_hasSubstringIndex = false;
}

QString SearchDatabase::norm(const SearchIndex::Doc &doc)
{
    return (doc.title + QLatin1Char(' ') + doc.people + QLatin1Char(' ') + doc.body).toLower();
}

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
    // The rows that match a term, and every other document of their meetings.
    // Matching rows are found once (materialised) and named by rowid: the id is
    // the primary key, so "the row's id is a matched id" is "the row is matched"
    // for every row with an id. The bodies stay in the table: ranking reads which
    // terms a body holds from its lower-cased copy in norm, and only the hits'
    // bodies are loaded afterwards. The order (newest first, then id) is made by
    // the caller, so that no sort has to carry whole rows.
    return QByteArrayLiteral("WITH matched AS MATERIALIZED (\n    SELECT rowid AS r, meeting_id FROM docs WHERE ") + prefix
        + QByteArrayLiteral(" (") + conditions.join(" OR ")
        + QByteArrayLiteral(")\n)\n"
                            "SELECT rowid, id, kind, meeting_id, title, people, at, norm FROM docs\n"
                            "WHERE (id IS NOT NULL AND rowid IN (SELECT r FROM matched))\n"
                            "   OR meeting_id IN (SELECT meeting_id FROM matched WHERE meeting_id IS NOT NULL)");
}

QString SearchDatabase::matchExpression(const QStringList &terms)
{
    QStringList phrases;
    phrases.reserve(terms.size());
    for (QString term : terms)
        phrases << QLatin1Char('"') + term.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return phrases.join(QStringLiteral(" OR "));
}

void SearchDatabase::note(int rc)
{
    if (isDamage(rc)) {
        m_damaged = true;
        m_damageCode = rc;
    }
}

bool SearchDatabase::fileWasReplaced() const
{
    quint64 device = 0;
    quint64 inode = 0;
    if (!statFile(m_path, device, inode))
        return true;
    return device != m_device || inode != m_inode;
}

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
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (statement.text(1) == QLatin1String(name))
            return true;
    }
    note(rc);
    return false;
}

bool SearchDatabase::installSubstringIndex(sqlite3 *db)
{
    {
        Statement test(db, "SELECT 1 FROM sqlite_master WHERE name = 'docs_fts'");
        if (test.ok()) {
            const int rc = sqlite3_step(test.get());
            if (rc == SQLITE_ROW)
                return true;
            note(rc);
        }
    }
    if (m_damaged || !exec(db, "BEGIN"))
        return false;
    if (exec(db, substringIndexSQL(m_tokenizer).constData()) && exec(db, "COMMIT")) {
        logEvent(Log::Level::info, QStringLiteral("search.index_created"));
        return true;
    }
    exec(db, "ROLLBACK");
    logEvent(Log::Level::warning, QStringLiteral("search.index_unavailable"));
    return false;
}

sqlite3 *SearchDatabase::open()
{
    if (m_db && fileWasReplaced()) {
        // Removed or replaced behind our back: the connection would go on
        // writing into a file nobody reads. Start over on what is there now.
        logEvent(Log::Level::notice, QStringLiteral("search.file_replaced"));
        close();
    }
    for (int attempt = 0; attempt < 2 && !m_db; ++attempt) {
        const QByteArray path = QFile::encodeName(m_path);
        OwnerOnlyFolder::make(QFileInfo(m_path).absolutePath());
        // Create the file owner-only before SQLite opens it, so it is never readable by others.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);

        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(path.constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            Log::Fields fields;
            if (db)
                fields.insert(QStringLiteral("sqlite"), QString::fromUtf8(sqlite3_errmsg(db)));
            logEvent(Log::Level::error, QStringLiteral("search.open_failed"), fields);
            sqlite3_close(db);
            return nullptr;
        }
        ::chmod(path.constData(), 0600);
        statFile(m_path, m_device, m_inode);
        m_db = db;
        m_damaged = false;

        exec(db, schemaSQL);
        if (!m_damaged && !hasColumn(db, "norm"))
            exec(db, migrationSQL);
        if (!m_damaged)
            m_hasSubstringIndex = installSubstringIndex(db);
        if (m_damaged && !recover("open"))
            return nullptr;
    }
    return m_db;
}

bool SearchDatabase::recover(const char *where)
{
    Log::Fields fields{{QStringLiteral("op"), QString::fromLatin1(where)}, {QStringLiteral("rc"), m_damageCode}};
    if (m_db)
        fields.insert(QStringLiteral("sqlite"), QString::fromUtf8(sqlite3_errmsg(m_db)));
    close();
    m_damaged = false;

    const QString backup = backupPath(m_path);
    bool moved = QFile::rename(m_path, backup);
    if (moved) {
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
    m_damaged = false;
    auto result = operation();
    if (m_damaged && recover("query")) {
        m_damaged = false;
        result = operation();
    }
    return result;
}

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
        int changed = 0;
        int failed = 0;
        for (const SearchIndex::Doc &doc : docs) {
            sqlite3_reset(statement.get());
            statement.bind(1, doc.id);
            statement.bind(2, SearchIndex::rawValue(doc.kind));
            statement.bind(3, doc.meetingID);
            statement.bind(4, doc.title);
            statement.bind(5, doc.body);
            statement.bind(6, doc.people);
            statement.bind(7, seconds(doc.at));
            statement.bind(8, seconds(m_now()));
            statement.bind(9, norm(doc));
            const int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE) {
                changed += sqlite3_changes(db);
            } else {
                note(rc);
                ++failed;
            }
        }
        sqlite3_reset(statement.get());
        if (m_damaged) {
            exec(db, "ROLLBACK");
            return 0;
        }
        if (!exec(db, "COMMIT")) {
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

void SearchDatabase::removeMeetings(const QDateTime &from, const QDateTime &to, const QSet<QString> &keeping)
{
    withRecovery([&]() -> int {
        sqlite3 *db = open();
        if (!db)
            return 0;
        // One transaction: a close or a failure in the middle leaves the window as it was.
        if (!exec(db, "BEGIN"))
            return 0;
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

void SearchDatabase::removeGenerated()
{
    withRecovery([&]() -> int {
        if (sqlite3 *db = open())
            exec(db, "DELETE FROM docs WHERE kind IN ('prep', 'brief')");
        return 0;
    });
}

void SearchDatabase::removeAll()
{
    withRecovery([&]() -> int {
        if (sqlite3 *db = open())
            exec(db, "DELETE FROM docs");
        return 0;
    });
}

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
    const QStringList terms = SearchQuery::terms(query);
    if (terms.isEmpty())
        return {};
    return withRecovery([&]() -> QList<SearchIndex::Hit> {
        sqlite3 *db = open();
        if (!db)
            return {};
        const bool useIndex = m_hasSubstringIndex && usesSubstringIndex(terms);
        const QByteArray sql = candidateSQL(static_cast<int>(terms.size()), useIndex);
        Statement statement(db, sql);
        if (!statement.ok()) {
            note(statement.prepareCode());
            logEvent(Log::Level::error, QStringLiteral("search.sql_failed"),
                     {{QStringLiteral("op"), QStringLiteral("search.prepare")}, {QStringLiteral("rc"), statement.prepareCode()}});
            return {};
        }
        int parameter = 1;
        if (useIndex)
            statement.bind(parameter++, matchExpression(terms));
        for (const QString &term : terms)
            statement.bind(parameter++, term);

        // The terms as UTF-8, to look for them in norm's bytes. A term that is not
        // valid UTF-16 (a lone surrogate) can never occur in text read back from
        // the database, so it is left out.
        std::vector<std::optional<QByteArray>> needles;
        for (const QString &term : terms) {
            const QByteArray utf8 = term.toUtf8();
            needles.push_back(QString::fromUtf8(utf8) == term ? std::optional(utf8) : std::nullopt);
        }

        struct Row {
            sqlite3_int64 rowid = 0;
            QByteArray id; // for the order: SQLite compares text as bytes
            bool idIsNull = false;
            double at = 0;
            bool needsBody = false;
        };
        std::vector<Row> rows;
        std::vector<SearchQuery::Candidate> read;
        rows.reserve(1024);
        read.reserve(1024);
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            sqlite3_stmt *row = statement.get();
            Row key;
            key.rowid = sqlite3_column_int64(row, 0);
            key.idIsNull = statement.isNull(1);
            if (!key.idIsNull)
                key.id = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(row, 1)), sqlite3_column_bytes(row, 1));
            key.at = statement.real(6);

            SearchQuery::Candidate candidate;
            SearchIndex::Doc &doc = candidate.doc;
            doc.id = QString::fromUtf8(key.id);
            doc.kind = statement.isNull(2) ? SearchIndex::Kind::meeting : SearchIndex::kindFromRaw(statement.text(2));
            if (!statement.isNull(3))
                doc.meetingID = statement.text(3);
            doc.title = statement.text(4);
            doc.people = statement.text(5);
            doc.at = dateFromSeconds(key.at);

            // norm is the lower-cased title, people and body, each followed by a
            // space but the last: what follows the first two is the lower-cased body.
            const auto *norm = reinterpret_cast<const char *>(sqlite3_column_text(row, 7));
            const qsizetype normSize = norm ? sqlite3_column_bytes(row, 7) : 0;
            qsizetype bodyStart = -1;
            if (norm) {
                // Most titles and attendees are ASCII or Hangul: compare without making the lower-cased text.
                const auto space = [&](qsizetype at) { return at >= 0 && at < normSize && norm[at] == ' ' ? at + 1 : at < 0 ? at : -1; };
                qsizetype at = space(matchLowered(norm, normSize, 0, reinterpret_cast<const char *>(sqlite3_column_text(row, 4)),
                                                  sqlite3_column_bytes(row, 4)));
                if (at >= 0)
                    at = space(matchLowered(norm, normSize, at, reinterpret_cast<const char *>(sqlite3_column_text(row, 5)),
                                            sqlite3_column_bytes(row, 5)));
                if (at >= 0) {
                    bodyStart = at;
                } else if (at == -2) {
                    const QByteArray head = (doc.title + QLatin1Char(' ') + doc.people + QLatin1Char(' ')).toLower().toUtf8();
                    if (normSize >= head.size() && std::memcmp(norm, head.constData(), head.size()) == 0)
                        bodyStart = head.size();
                }
            }
            if (bodyStart >= 0) {
                const char *body = norm + bodyStart;
                const size_t bodySize = static_cast<size_t>(normSize - bodyStart);
                for (size_t t = 0; t < needles.size() && t < 32; ++t)
                    if (needles[t] && ::memmem(body, bodySize, needles[t]->constData(), needles[t]->size()))
                        candidate.bodyTerms |= 1u << t;
            } else {
                // Written before norm existed, or by something else: look at the body itself.
                key.needsBody = true;
            }
            rows.push_back(std::move(key));
            read.push_back(std::move(candidate));
        }
        note(rc);

        // Newest first, then by id (no id first), as ORDER BY at DESC, id would give.
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (rows[a].at != rows[b].at)
                return rows[a].at > rows[b].at;
            if (rows[a].idIsNull != rows[b].idIsNull)
                return rows[a].idIsNull;
            const int byID = std::memcmp(rows[a].id.constData(), rows[b].id.constData(),
                                         static_cast<size_t>(std::min(rows[a].id.size(), rows[b].id.size())));
            if (byID != 0)
                return byID < 0;
            if (rows[a].id.size() != rows[b].id.size())
                return rows[a].id.size() < rows[b].id.size();
            return rows[a].rowid < rows[b].rowid;
        });
        std::vector<SearchQuery::Candidate> candidates;
        std::vector<sqlite3_int64> rowids;
        std::vector<bool> loaded;
        candidates.reserve(order.size());
        rowids.reserve(order.size());
        for (const size_t i : order) {
            candidates.push_back(std::move(read[i]));
            rowids.push_back(rows[i].rowid);
            loaded.push_back(false);
        }

        Statement bodyOf(db, "SELECT body FROM docs WHERE rowid = ?");
        const auto loadBody = [&](qsizetype index) {
            if (loaded[index])
                return;
            loaded[index] = true;
            if (!bodyOf.ok())
                return;
            sqlite3_reset(bodyOf.get());
            sqlite3_bind_int64(bodyOf.get(), 1, rowids[index]);
            const int step = sqlite3_step(bodyOf.get());
            note(step);
            if (step == SQLITE_ROW)
                candidates[index].doc.body = bodyOf.text(0);
        };
        for (qsizetype i = 0; i < static_cast<qsizetype>(candidates.size()); ++i) {
            if (rows[order[i]].needsBody) {
                loadBody(i);
                candidates[i].bodyTerms = SearchQuery::termsIn(candidates[i].doc.body.toLower(), terms);
            }
        }

        QList<SearchIndex::Hit> hits;
        for (const SearchQuery::RankedGroup &group : SearchQuery::rankGroups(candidates, terms, limit, now)) {
            for (const qsizetype member : group.members)
                loadBody(member);
            hits << SearchQuery::hit(group, candidates, terms);
        }
        return hits;
    });
}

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
        const bool inTransaction = exec(db, "BEGIN");
        for (const QString &meetingID : meetingIDs) {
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
        sqlite3_reset(statement.get());
        if (inTransaction)
            exec(db, "COMMIT");
        return dates;
    });
}
