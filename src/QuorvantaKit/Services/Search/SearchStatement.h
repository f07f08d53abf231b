#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement of the search database, finalised on every path.
// Text is bound as a UTF-8 copy owned by SQLite; instants are stored as
// seconds since 1970.
class SearchStatement {
public:
    SearchStatement(sqlite3 *db, const QByteArray &sql);
    ~SearchStatement();
    SearchStatement(const SearchStatement &) = delete;
    SearchStatement &operator=(const SearchStatement &) = delete;

    bool ok() const;
    int prepareCode() const { return m_rc; }
    sqlite3_stmt *get() const { return m_stmt; }

    void bind(int index, const QString &text);
    void bind(int index, const std::optional<QString> &text);
    void bind(int index, double value);
    // Bound without a copy: the bytes must outlive the statement's next step.
    void bindBytes(int index, const QByteArray &utf8);
    void bindRowid(int index, qint64 rowid);

    QString text(int column) const;
    // A copy of the column's bytes (a NULL reads as empty).
    QByteArray bytes(int column) const;
    // The column's bytes where SQLite holds them: valid until the next step.
    QByteArray raw(int column) const;
    bool isNull(int column) const;
    double real(int column) const;
    qint64 integer(int column) const;

    static double seconds(const QDateTime &date);
    // The instant of a stored number of seconds; a value that is not finite reads as 1970.
    static QDateTime date(double seconds);
    static qint64 milliseconds(double seconds);

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc;
};
