#pragma once

#include "Services/Search/SearchIndex.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>

struct sqlite3;

// The SQLite side of the search index: one connection, used by one thread at
// a time (the index's worker). Opens lazily, prepares the schema, migrates old
// files, installs the trigram table when the library has it, and runs every
// statement with its values bound as parameters. A file that SQLite reports as
// not a database or corrupt is moved aside and a fresh index is made in its
// place. Nothing throws; failures are logged in category app.
class SearchDatabase {
public:
    // `now` gives the time written as a row's "updated".
    SearchDatabase(QString path, std::function<QDateTime()> now, QString tokenizer = QStringLiteral("trigram"));
    ~SearchDatabase();
    SearchDatabase(const SearchDatabase &) = delete;
    SearchDatabase &operator=(const SearchDatabase &) = delete;

    int upsert(const QList<SearchIndex::Doc> &docs);
    void remove(const QString &id);
    void removeMeetings(const QDateTime &from, const QDateTime &to, const QSet<QString> &keeping);
    void removeGenerated();
    // Removes every document; true when none is left in any file.
    bool removeAll();
    void prune(const QDateTime &before);
    // At most `limit` hits, best first. Reads what ranking needs of the rows
    // that match and of their meetings' other documents, and the titles,
    // bodies and people only of the hits; the hits equal referenceSearch's.
    QList<SearchIndex::Hit> search(const QString &query, int limit, const QDateTime &now);
    // The same hits the plain way: the candidate statement reads every matching
    // row and every document of its meeting whole, newest first, and
    // SearchQuery::rank ranks them. Kept as the measure of search().
    QList<SearchIndex::Hit> referenceSearch(const QString &query, int limit, const QDateTime &now);
    QHash<QString, QDateTime> noteDates(const QStringList &meetingIDs);

    void close();

    // Gives the pages the connection keeps cached back to the heap (the file
    // stays open); the next operation reads what it needs from the file.
    void releaseMemory();
    // The bytes the connection's page cache holds; 0 when it is not open.
    qint64 cacheBytes() const;

    // The open connection, opening and preparing the file on first use; null when it cannot be opened.
    sqlite3 *open();
    // Whether the open connection has the trigram table (false until opened).
    bool hasSubstringIndex() const { return m_hasSubstringIndex; }
    // Whether the open connection has the narrow table of the documents' keys (false until opened).
    bool hasKeys() const { return m_hasKeys; }
    // The lower-cased text the substring index holds for a document.
    static QString norm(const SearchIndex::Doc &doc);
    // Whether a search for these terms can narrow its candidates through the trigram table.
    static bool usesSubstringIndex(const QStringList &terms);
    // The candidate statement of referenceSearch for that many terms: with the trigram table,
    // parameter 1 is matchExpression(terms) and the terms follow; without it the terms are
    // parameters 1 to n. Columns: id, kind, meeting_id, title, body, people, at.
    static QByteArray candidateSQL(int termCount, bool useIndex);
    // Whether search() takes the lean way for these terms (else it is referenceSearch()).
    static bool leanSearchFits(const QStringList &terms);
    // The FTS5 expression that matches any of the terms, each as one quoted phrase.
    static QString matchExpression(const QStringList &terms);

private:
    QList<SearchIndex::Hit> searchWith(const QString &query, int limit, const QDateTime &now, bool reference);
    // The search of the terms on the open connection, the plain way or the lean one.
    QList<SearchIndex::Hit> searchOpen(sqlite3 *db, const QStringList &terms, int limit, const QDateTime &now,
                                       bool reference);
    QList<SearchIndex::Hit> plainSearch(sqlite3 *db, const QStringList &terms, int limit, const QDateTime &now);
    QList<SearchIndex::Hit> leanSearch(sqlite3 *db, const QStringList &terms, int limit, const QDateTime &now);
    bool exec(sqlite3 *db, const char *sql);
    bool hasColumn(sqlite3 *db, const char *name);
    // Whether the schema holds a table (or index, trigger) of this name.
    bool hasObject(sqlite3 *db, const char *name);
    bool installSubstringIndex(sqlite3 *db);
    // The narrow table docs_keys beside docs, made and filled on first use.
    bool installKeys(sqlite3 *db);
    // Notes a result code; a damaged-file code schedules recovery.
    void note(int rc);
    // Closes the connection and moves a damaged file aside; true when the file can be made afresh.
    bool recover(const char *where);
    // Runs one operation; when it met a damaged file, recovers and runs it once more on the fresh file.
    template <typename F>
    auto withRecovery(F &&operation) -> decltype(operation());
    // True when the file behind the open connection was removed or replaced.
    bool fileWasReplaced() const;

    QString m_path;
    std::function<QDateTime()> m_now;
    QString m_tokenizer;
    sqlite3 *m_db = nullptr;
    bool m_hasSubstringIndex = false;
    // docs_keys and term_places are there: the search can score from the trigram table alone.
    bool m_hasKeys = false;
    bool m_damaged = false;
    int m_damageCode = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
