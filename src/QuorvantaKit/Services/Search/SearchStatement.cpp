/*
 * Carries one SQLite statement from compilation to finalisation. The constructor prepares the SQL
 * and keeps the result code, and callers test ok() before binding. Parameters are then filled by
 * 1-based index, the statement is stepped through the handle from get(), and the readers take
 * 0-based columns of the current row.
 */
#include "Services/Search/SearchStatement.h"

#include <sqlite3.h>

#include <cmath>

// m_stmt must stay declared before m_rc: its null default is then set before the prepare writes
// the handle, not after.
SearchStatement::SearchStatement(sqlite3 *db, const QByteArray &sql)
    : m_rc(sqlite3_prepare_v2(db, sql.constData(), -1, &m_stmt, nullptr))
{
}

SearchStatement::~SearchStatement() { sqlite3_finalize(m_stmt); }

// SQL that is empty or just a comment prepares with SQLITE_OK but gives no statement, so both are
// tested.
bool SearchStatement::ok() const { return m_rc == SQLITE_OK && m_stmt; }

void SearchStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void SearchStatement::bind(int index, const std::optional<QString> &text)
{
    if (text)
        bind(index, *text);
    else
        sqlite3_bind_null(m_stmt, index);
}

void SearchStatement::bind(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }

void SearchStatement::bindBytes(int index, const QByteArray &utf8)
{
    sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
}

void SearchStatement::bindRowid(int index, qint64 rowid) { sqlite3_bind_int64(m_stmt, index, rowid); }

QString SearchStatement::text(int column) const
{
    // Fetched before the byte count: this call may convert the value to UTF-8, and the count must
    // be of that form.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!bytes)
        return {};
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
}

QByteArray SearchStatement::bytes(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!bytes)
        return {};
    return QByteArray(bytes, sqlite3_column_bytes(m_stmt, column));
}

QByteArray SearchStatement::raw(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!bytes)
        return {};
    return QByteArray::fromRawData(bytes, sqlite3_column_bytes(m_stmt, column));
}

bool SearchStatement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

double SearchStatement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

qint64 SearchStatement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

double SearchStatement::seconds(const QDateTime &date) { return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0; }

qint64 SearchStatement::milliseconds(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    // Rounded rather than truncated, since a stored fraction may fall just under its millisecond:
    // 0.0019 s gives 2, not 1.
    return static_cast<qint64>(std::llround(seconds * 1000.0));
}

QDateTime SearchStatement::date(double seconds) { return QDateTime::fromMSecsSinceEpoch(milliseconds(seconds), Qt::UTC); }
