/*
 * Runs each search database operation on one dedicated worker thread and hands the result back as
 * an awaitable task. Public methods wrap their arguments in a function and pass it to run(), which
 * queues it on the worker; the result returns by a queued call and wakes the coroutine in wait().
 * Since a single event loop executes the jobs, they run one at a time in the order they were
 * queued. Two flags shared with the worker, the closing flag and the current generation, let a
 * queued job skip its work. close() drains the queue and ends the thread, after which operations
 * answer at once with a fallback value.
 */
#include "Services/Search/SearchIndex.h"

#include "Platform/FreedMemory.h"
#include "Services/Search/SearchDatabase.h"
#include "Support/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <mutex>

// kindFromRaw() reads these strings back, so the two functions have to change together.
QString SearchIndex::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::meeting:
        return QStringLiteral("meeting");
    case Kind::prep:
        return QStringLiteral("prep");
    case Kind::note:
        return QStringLiteral("note");
    case Kind::brief:
        return QStringLiteral("brief");
    }
    // Reached only by a value outside the enumerators; falls back to the same kind as
    // kindFromRaw().
    return QStringLiteral("meeting");
}

// The match is exact and case-sensitive. Unknown or empty text becomes a meeting, so "meeting"
// needs no branch of its own.
SearchIndex::Kind SearchIndex::kindFromRaw(const QString &raw)
{
    if (raw == QLatin1String("prep"))
        return Kind::prep;
    if (raw == QLatin1String("note"))
        return Kind::note;
    if (raw == QLatin1String("brief"))
        return Kind::brief;
    return Kind::meeting;
}

// The result of one queued operation, handed back to the caller's thread.
template <typename T>
struct SearchIndex::Pending {
    // Empty until the result arrives, which keeps "no answer yet" distinct from an answer such as
    // 0 or an empty list.
    std::optional<T> value;
    // Lives on the caller's thread; the result is delivered to it by a queued call.
    std::unique_ptr<Async::Notifier> notifier = std::make_unique<Async::Notifier>();
};

SearchIndex::SearchIndex(QString path, std::shared_ptr<Async::Clock> clock, QString tokenizer)
    : m_path(std::move(path))
{
    // The closure shares ownership of the clock, so the clock lives as long as the database can
    // ask for the time.
    auto now = [clock = std::move(clock)] { return clock->now(); };
    m_database = std::make_unique<SearchDatabase>(m_path, std::move(now), std::move(tokenizer));
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("search-index"));
    m_worker = new QObject();
    // As a child of the worker, the timer moves to the thread with it and is destroyed with it.
    m_idle = new QTimer(m_worker);
    m_idle->setSingleShot(true);
    m_idle->setInterval(cacheReleaseDelay);
    SearchDatabase *database = m_database.get();
    // With the worker as context, the release runs on the worker thread and so never overlaps a
    // job.
    QObject::connect(m_idle, &QTimer::timeout, m_worker, [database] {
        database->releaseMemory();
        FreedMemory::releaseNow();
    });
    m_worker->moveToThread(m_thread);
    // The worker belongs to this thread, so it is deleted there as the thread finishes rather than
    // from outside.
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

SearchIndex::~SearchIndex()
{
    // The thread must have stopped before it is deleted and before the database member goes,
    // because jobs hold raw pointers into this object.
    close();
    delete m_thread;
}

namespace {
std::mutex sharedLock;
std::shared_ptr<SearchIndex> sharedInstance;
} // namespace

// Creates the instance on first use. It is never replaced, so after a close callers still get the
// same, closed index.
std::shared_ptr<SearchIndex> SearchIndex::shared()
{
    auto &lock = sharedLock;
    auto &instance = sharedInstance;
    std::lock_guard guard(lock);
    if (!instance) {
        instance = std::make_shared<SearchIndex>(QDir(AppInfo::supportDirectory()).filePath(QStringLiteral("search.sqlite")));
        if (auto *app = QCoreApplication::instance()) {
            std::weak_ptr<SearchIndex> weak = instance;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
                if (auto index = weak.lock())
                    index->close();
            });
        }
    }
    return instance;
}

// Does nothing if the shared index was never created. The pointer is copied under the lock and
// closed outside it, so shared() is not blocked while the worker drains.
void SearchIndex::closeShared()
{
    std::shared_ptr<SearchIndex> index;
    {
        std::lock_guard guard(sharedLock);
        index = sharedInstance;
    }
    if (index)
        index->close();
}

void SearchIndex::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Operations already queued see the flag and answer empty; the one running finishes its transaction.
    m_closing = true;
    SearchDatabase *database = m_database.get();
    // Queued behind the jobs already waiting, so the database closes after the last of them, on
    // the thread that uses it.
    QMetaObject::invokeMethod(
        m_worker,
        [database] {
            database->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
}

template <typename T>
QCoro::Task<T> SearchIndex::wait(std::shared_ptr<Pending<T>> pending)
{
    // With a value already present, as on a closed index, the notifier will not fire, and awaiting
    // it would never end.
    if (!pending->value)
        co_await qCoro(pending->notifier.get(), &Async::Notifier::fired);
    co_return std::move(*pending->value);
}

void SearchIndex::setCacheReleaseDelay(std::chrono::milliseconds delay)
{
    QTimer *idle = m_idle;
    // A timer may only be changed from its own thread.
    QMetaObject::invokeMethod(m_worker, [idle, delay] { idle->setInterval(delay); }, Qt::QueuedConnection);
}

// Goes through the queue like other operations, so asking for the size also restarts the idle
// countdown.
QCoro::Task<qint64> SearchIndex::cacheBytes()
{
    std::function<qint64(SearchDatabase &)> work = [](SearchDatabase &db) { return db.cacheBytes(); };
    return run<qint64>(std::move(work), 0);
}

void SearchIndex::setGeneration(quint64 generation)
{
    m_generation = generation;
}

quint64 SearchIndex::generation() const
{
    return m_generation;
}

// Queues the work right away and returns a task for its result. whenClosed is the answer if the
// index is closed or the job is stale; without a generation a job is never stale.
template <typename T>
QCoro::Task<T> SearchIndex::run(std::function<T(SearchDatabase &)> work, T whenClosed, std::optional<quint64> generation)
{
    auto pending = std::make_shared<Pending<T>>();
    if (m_closed) {
        pending->value = std::move(whenClosed);
        return wait<T>(pending);
    }
    SearchDatabase *database = m_database.get();
    std::atomic<bool> *closing = &m_closing;
    const std::atomic<quint64> *current = &m_generation;
    QTimer *idle = m_idle;
    // Runs on the worker thread. The database and the flags outlive every job:
    // close() waits for the worker to run all of them before either goes.
    auto job = [database, closing, current, idle, generation, work = std::move(work), whenClosed = std::move(whenClosed),
                pending]() mutable {
        // The generation is read when the job runs, not when it was queued.
        const bool stale = generation && *generation != current->load();
        // A job queued with generation 4 is skipped if setGeneration(5) happens before it starts;
        // one already past this check completes.
        T result = closing->load() || stale ? std::move(whenClosed) : work(*database);
        // Restarts the countdown after each job, skipped ones included, so memory is released only
        // once the queue has been quiet for the whole delay.
        idle->start();
        // Fetched first because pending is moved into the lambda in the call below.
        Async::Notifier *notifier = pending->notifier.get();
        // The caller's thread takes the last reference, so the notifier is deleted there.
        QMetaObject::invokeMethod(
            notifier,
            [pending = std::move(pending), result = std::move(result)]() mutable {
                pending->value = std::move(result);
                pending->notifier->fire();
            },
            Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(m_worker, std::move(job), Qt::QueuedConnection);
    return wait<T>(pending);
}

namespace {
// Operations without a result travel as an int.
QCoro::Task<void> discard(QCoro::Task<int> task) { co_await std::move(task); }
} // namespace

// Gives 0 without touching the database when the index is closed or the generation is stale.
QCoro::Task<int> SearchIndex::upsert(QList<Doc> docs, std::optional<quint64> generation)
{
    std::function<int(SearchDatabase &)> work = [docs = std::move(docs)](SearchDatabase &db) { return db.upsert(docs); };
    return run<int>(std::move(work), 0, generation);
}

QCoro::Task<void> SearchIndex::remove(QString id, std::optional<quint64> generation)
{
    std::function<int(SearchDatabase &)> work = [id = std::move(id)](SearchDatabase &db) {
        db.remove(id);
        // run() needs a value to deliver; discard() drops it.
        return 0;
    };
    return discard(run<int>(std::move(work), 0, generation));
}

QCoro::Task<void> SearchIndex::removeMeetings(QDateTime from, QDateTime to, QSet<QString> keeping,
                                              std::optional<quint64> generation)
{
    std::function<int(SearchDatabase &)> work = [from, to, keeping = std::move(keeping)](SearchDatabase &db) {
        db.removeMeetings(from, to, keeping);
        return 0;
    };
    return discard(run<int>(std::move(work), 0, generation));
}

QCoro::Task<void> SearchIndex::removeGenerated()
{
    std::function<int(SearchDatabase &)> work = [](SearchDatabase &db) {
        db.removeGenerated();
        return 0;
    };
    return discard(run<int>(std::move(work), 0));
}

QCoro::Task<bool> SearchIndex::removeAll()
{
    std::function<bool(SearchDatabase &)> work = [](SearchDatabase &db) { return db.removeAll(); };
    // A closed index cannot say that nothing is left.
    return run<bool>(std::move(work), false);
}

QCoro::Task<void> SearchIndex::prune(QDateTime before)
{
    std::function<int(SearchDatabase &)> work = [before](SearchDatabase &db) {
        db.prune(before);
        return 0;
    };
    return discard(run<int>(std::move(work), 0));
}

// Uses the time passed by the caller. A closed index gives an empty list, the same as a search
// without hits.
QCoro::Task<QList<SearchIndex::Hit>> SearchIndex::search(QString query, int limit, QDateTime now)
{
    std::function<QList<Hit>(SearchDatabase &)> work = [query = std::move(query), limit, now](SearchDatabase &db) {
        return db.search(query, limit, now);
    };
    return run<QList<Hit>>(std::move(work), {});
}

QCoro::Task<QHash<QString, QDateTime>> SearchIndex::noteDates(QStringList meetingIDs)
{
    std::function<QHash<QString, QDateTime>(SearchDatabase &)> work = [ids = std::move(meetingIDs)](SearchDatabase &db) {
        return db.noteDates(ids);
    };
    return run<QHash<QString, QDateTime>>(std::move(work), {});
}
