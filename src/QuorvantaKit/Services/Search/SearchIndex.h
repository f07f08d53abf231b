#pragma once

#include "Support/Async.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class QTimer;

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QObject;
class SearchDatabase;

// The local full-text index behind the search field and the question answer:
// one SQLite file ("search.sqlite" in the support folder) with a table of
// documents and, where the library has it, an FTS5 trigram table kept in step
// by triggers.
//
// The connection belongs to one worker thread; every operation is queued to
// it and runs there one at a time, each in one transaction. Callers (the main
// thread) co_await the results, which come back by a queued call. No
// operation throws: a database that cannot be opened gives empty results, and
// a damaged file is moved aside and replaced by a fresh index (the index is a
// cache that the next refresh fills again).
class SearchIndex {
public:
    enum class Kind { meeting, prep, note, brief };

    static QString rawValue(Kind kind);
    // A value that is none of the four reads as meeting.
    static Kind kindFromRaw(const QString &raw);

    // One indexed document.
    struct Doc {
        QString id;
        Kind kind = Kind::meeting;
        std::optional<QString> meetingID;
        QString title;
        QString body;
        QString people;
        QDateTime at;

        bool operator==(const Doc &) const = default;
    };

    // One search result: the documents of one meeting (or one document without a meeting).
    struct Hit {
        QString docID;
        std::optional<QString> meetingID;
        QString title;
        QDateTime at;
        QList<Kind> kinds;
        QString snippet;
        double score = 0;
        QString context;

        bool operator==(const Hit &) const = default;
        // The meeting id when present, else the document id.
        QString identity() const { return meetingID.value_or(docID); }
    };

    // `path` is the database file; its folder is created owner-only when
    // missing. Nothing is opened until the first operation needs it.
    // `tokenizer` names the FTS5 tokenizer of the substring index (tests name
    // one the library lacks to run the fallback).
    explicit SearchIndex(QString path, std::shared_ptr<Async::Clock> clock = Async::Clock::system(),
                         QString tokenizer = QStringLiteral("trigram"));
    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    // The one index of the application, over "search.sqlite" in the support
    // folder; closed when the application is about to quit.
    static std::shared_ptr<SearchIndex> shared();
    // Closes the shared index if one was made (the process ends without quitting, as on SIGTERM).
    static void closeShared();

    const QString &path() const { return m_path; }

    // The account generation whose documents the index holds. A write that
    // names another generation is dropped on the worker, also when it was
    // queued before the generation moved on, so nothing written for an account
    // that has gone lands after the wipe that follows. Writes that name none
    // (the wipe itself, pruning) always run.
    void setGeneration(quint64 generation);
    quint64 generation() const;

    // Writes the documents in one transaction; a row is written only when one
    // of its columns differs. Gives the number of rows inserted or changed
    // (0 when dropped as of another generation).
    QCoro::Task<int> upsert(QList<Doc> docs, std::optional<quint64> generation = std::nullopt);
    QCoro::Task<void> remove(QString id, std::optional<quint64> generation = std::nullopt);
    // Deletes the meeting documents whose `at` lies in [from, to) and whose id is not in `keeping`.
    QCoro::Task<void> removeMeetings(QDateTime from, QDateTime to, QSet<QString> keeping,
                                     std::optional<quint64> generation = std::nullopt);
    // Deletes every prep and brief document.
    QCoro::Task<void> removeGenerated();
    // Deletes every document and leaves none of their text in the files: the
    // database file and its companions are removed (a new one is made by the
    // next operation), which needs no free space. Where the file cannot be
    // removed its rows are deleted instead. True when no document is left;
    // false when that could not be done (the caller must not take the index
    // for empty).
    QCoro::Task<bool> removeAll();
    // Deletes every document whose `at` is earlier than `before`.
    QCoro::Task<void> prune(QDateTime before);
    // At most `limit` hits, best first.
    QCoro::Task<QList<Hit>> search(QString query, int limit, QDateTime now);
    // For each meeting id, the stored date of its meeting document ("m:"), else
    // of its note document ("n:"); ids with neither are left out. A note whose
    // meeting is not loaded keeps the meeting's day through this.
    QCoro::Task<QHash<QString, QDateTime>> noteDates(QStringList meetingIDs);

    // Lets the running operation finish, answers every queued one with an empty
    // result, closes the connection and ends the worker. Operations after it
    // give empty results at once. Blocks for at most the running operation.
    void close();
    bool isClosed() const { return m_closed; }

    // The connection's page cache goes back to the system after this long
    // without an operation: a search while the user types finds it warm, a
    // day at rest does not keep it.
    static constexpr std::chrono::milliseconds cacheReleaseDelay = std::chrono::seconds(30);
    void setCacheReleaseDelay(std::chrono::milliseconds delay);
    // The bytes the page cache holds now.
    QCoro::Task<qint64> cacheBytes();

private:
    template <typename T>
    struct Pending;

    template <typename T>
    QCoro::Task<T> run(std::function<T(SearchDatabase &)> work, T whenClosed,
                       std::optional<quint64> generation = std::nullopt);
    template <typename T>
    static QCoro::Task<T> wait(std::shared_ptr<Pending<T>> pending);

    QString m_path;
    std::unique_ptr<SearchDatabase> m_database;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread; queued calls run there
    QTimer *m_idle = nullptr;    // on m_thread too: restarted by every operation
    std::atomic<bool> m_closing{false};
    std::atomic<quint64> m_generation{0};
    bool m_closed = false;
};
