#include "App/AppModel.h"

#include "App/SearchDocuments.h"
#include "Services/AI/KavriClient.h"
#include "Services/AI/ManagedAI.h"
#include "Services/Search/KavriSearchModel.h"
#include "Services/Search/SearchPrompt.h"
#include "Support/AsyncWorker.h"
#include "Support/Log.h"
#include "Support/URLError.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QRandomGenerator>

// Search orchestration and the documents the model writes to the index.

namespace {

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString nothingFoundText()
{
    return QCoreApplication::translate("AppModelSearch", "Nothing in your meetings or notes matches that yet.");
}

} // namespace

// ---- Typing ----

void AppModel::updateSearch(const QString &text)
{
    setSearchQuery(text);
    if (m_searchTask)
        m_searchTask->cancel();
    // An answer stays only while the field still holds the question it answers.
    if (!(m_searchAnswer && m_searchAnswer->question == text)) {
        if (m_answerTask)
            m_answerTask->cancel();
        setSearchAnswer(std::nullopt);
    }
    if (isBlank(text)) {
        setSearchHits({});
        setIsSearching(false);
        return;
    }
    setIsSearching(true);
    const Async::CancelToken token = m_lifetime.child();
    m_searchTask = token;
    Async::startVoid(searchIn(QPointer<AppModel>(this), token, text));
}

QCoro::Task<void> AppModel::searchIn(QPointer<AppModel> self, Async::CancelToken token, QString query)
{
    // Every keystroke cancels the pending search, so only the last text of a
    // burst reaches the index.
    const std::shared_ptr<Async::Clock> clock = self->m_deps.clock;
    try {
        co_await clock->sleep(searchDebounce, token);
    } catch (const CancellationError &) {
    }
    if (!self || token.isCancelled())
        co_return;
    const std::shared_ptr<SearchIndex> index = self->m_deps.searchIndex;
    auto searching = index->search(query, searchLimit, clock->now());
    const QList<SearchIndex::Hit> hits = co_await std::move(searching);
    if (!self || token.isCancelled())
        co_return;
    self->setSearchHits(hits);
    self->setIsSearching(false);
}

// ---- Asking ----

void AppModel::askKavri()
{
    const QString question = m_searchQuery;
    if (isBlank(question))
        return;
    const std::shared_ptr<SearchModel> model = searchModel();
    if (!model) {
        setSearchAnswer(SearchAnswer{question, std::nullopt, ManagedAI::ManagedError::notAvailable().description(),
                                     false, {}});
        return;
    }
    if (m_answerTask)
        m_answerTask->cancel();
    setSearchAnswer(SearchAnswer{question, std::nullopt, std::nullopt, true, {}});
    const Async::CancelToken token = m_lifetime.child();
    m_answerTask = token;
    Async::startVoid(answerIn(QPointer<AppModel>(this), token, question, model));
}

QCoro::Task<void> AppModel::answerIn(QPointer<AppModel> self, Async::CancelToken token, QString question,
                                     std::shared_ptr<SearchModel> model)
{
    // The answer's log entries and language-model requests carry an id of their own.
    const QString op = QStringLiteral("search-") + QString::number(QRandomGenerator::global()->generate(), 36);
    const Async::Context context(token, op);
    const std::shared_ptr<Async::Clock> clock = self->m_deps.clock;
    const std::shared_ptr<SearchIndex> index = self->m_deps.searchIndex;
    const QDateTime started = clock->now();

    // The card shows its loading state while the user waits: a language
    // model that never answers (the keyword request and then the answer, each
    // with its own long limit) ends the wait as a timeout within a time a
    // person puts up with.
    SearchPrompt::Result result;
    std::exception_ptr error;
    const Async::Context work = context.child();
    Async::Deadline deadline(clock, std::chrono::seconds(answerWaitSeconds), work.token);
    try {
        auto answering = SearchPrompt::answer(question, index, model, started, work);
        result = co_await std::move(answering);
    } catch (...) {
        error = std::current_exception();
    }
    deadline.end();
    if (error && deadline.expired() && !token.isCancelled())
        error = std::make_exception_ptr(URLError(URLError::timedOut));
    if (!self || token.isCancelled())
        co_return;

    if (error) {
        const bool offline = Log::isNoNetwork(error);
        Log::Fields fields = Log::withError({}, error);
        if (offline)
            fields.insert(QStringLiteral("offline"), true);
        const QString message = Log::message(error);
        context.log(offline ? Log::Level::warning : Log::Level::error, Log::Category::kavri,
                    QStringLiteral("search.answer_failed"), message, fields);
        self->setSearchAnswer(SearchAnswer{question, std::nullopt, message, false, {}});
        co_return;
    }

    if (result.text)
        self->setSearchAnswer(SearchAnswer{question, result.text, std::nullopt, false, result.hits});
    else
        self->setSearchAnswer(SearchAnswer{question, std::nullopt, nothingFoundText(), false, {}});
    context.log(Log::Level::info, Log::Category::kavri, QStringLiteral("search.answer_ok"), std::nullopt,
                {{QStringLiteral("hits"), qlonglong(result.hits.size())},
                 {QStringLiteral("expanded"), result.expanded},
                 {QStringLiteral("ms"), started.msecsTo(clock->now())}});
}

std::shared_ptr<SearchModel> AppModel::searchModel() const
{
    if (m_deps.searchModel)
        return m_deps.searchModel();
    std::optional<KavriClient> client = KavriClient::fromSettings(*m_deps.defaults);
    if (!client)
        return nullptr;
    return std::make_shared<KavriSearchModel>(std::move(*client));
}

// ---- Clearing ----

void AppModel::clearSearch()
{
    if (m_searchTask)
        m_searchTask->cancel();
    if (m_answerTask)
        m_answerTask->cancel();
    setSearchQuery(QString());
    setSearchHits({});
    setSearchAnswer(std::nullopt);
    setIsSearching(false);
}

// ---- Documents ----

void AppModel::index(const std::vector<Meeting> &meetings, const std::optional<std::pair<QDateTime, QDateTime>> &window)
{
    // Nothing is written while the account changes: it would belong to neither.
    if (m_accountTransition)
        return;
    // Declined meetings never enter the index, whatever the list shows.
    const QTimeZone tz = zone();
    QList<SearchIndex::Doc> docs;
    for (const auto &meeting : meetings)
        if (!meeting.isDeclined())
            docs.append(SearchDocuments::meeting(meeting, tz));
    Async::startVoid(indexMeetingsIn(m_deps.searchIndex, std::move(docs), window, m_accountGeneration));
}

QCoro::Task<void> AppModel::indexMeetingsIn(std::shared_ptr<SearchIndex> index, QList<SearchIndex::Doc> docs,
                                            std::optional<std::pair<QDateTime, QDateTime>> window, quint64 generation)
{
    // With a window over a completely fetched day, the meetings that left it
    // (cancelled, moved, declined) lose their documents.
    if (window) {
        QSet<QString> keeping;
        for (const auto &doc : docs)
            keeping.insert(doc.id);
        auto removing = index->removeMeetings(window->first, window->second, std::move(keeping), generation);
        co_await std::move(removing);
    }
    // The second step is queued after the first has run: a wipe queued in
    // between is followed by a new generation, so this write is dropped.
    auto writing = index->upsert(std::move(docs), generation);
    co_await std::move(writing);
}

void AppModel::indexPrepNote(const PrepNote &note, const Meeting &meeting)
{
    if (m_accountTransition)
        return;
    Async::startVoid(upsertIn(m_deps.searchIndex, {SearchDocuments::prep(note, meeting)}, m_accountGeneration));
}

void AppModel::indexBrief(const DailyBrief &brief, const QDateTime &day)
{
    std::optional<SearchIndex::Doc> doc = SearchDocuments::brief(brief, day, zone());
    if (!doc || m_accountTransition)
        return;
    Async::startVoid(upsertIn(m_deps.searchIndex, {std::move(*doc)}, m_accountGeneration));
}

QCoro::Task<void> AppModel::upsertIn(std::shared_ptr<SearchIndex> index, QList<SearchIndex::Doc> docs, quint64 generation)
{
    auto writing = index->upsert(std::move(docs), generation);
    co_await std::move(writing);
}

void AppModel::indexNotes(const QStringList &meetingIDs)
{
    if (m_accountTransition)
        return;
    std::vector<std::pair<QString, std::optional<NoteEdit>>> notes;
    notes.reserve(meetingIDs.size());
    for (const auto &id : meetingIDs) {
        const auto edit = m_noteEdits.constFind(id);
        notes.emplace_back(id, edit == m_noteEdits.cend() ? std::nullopt : std::make_optional(*edit));
    }
    // Today's start wins over the shown day's for an id in both.
    QHash<QString, QDateTime> starts;
    for (const auto *list : {&m_meetings, &m_dayMeetings})
        for (const auto &meeting : *list)
            if (!starts.contains(meeting.id))
                starts.insert(meeting.id, meeting.start);
    Async::startVoid(indexNotesIn(m_deps.searchIndex, std::move(notes), std::move(starts), m_accountGeneration));
}

namespace {

// The one worker that makes the notes' search documents: in the order they
// were asked for, so a later edit's document is never written before an
// earlier one's.
QThreadPool &noteDocumentQueue()
{
    static QThreadPool *queue = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(Async::poolThreadExpiryMs);
        return pool;
    }();
    return *queue;
}

} // namespace

QCoro::Task<void> AppModel::indexNotesIn(std::shared_ptr<SearchIndex> index,
                                         std::vector<std::pair<QString, std::optional<NoteEdit>>> notes,
                                         QHash<QString, QDateTime> loadedStarts, quint64 generation)
{
    // A note whose meeting is not loaded keeps the day its meeting (or its own
    // earlier document) already has in the index, rather than moving to the
    // day it was edited.
    QStringList unloaded;
    for (const auto &[id, edit] : notes)
        if (edit && !loadedStarts.contains(id))
            unloaded.append(id);
    QHash<QString, QDateTime> stored;
    if (!unloaded.isEmpty()) {
        auto reading = index->noteDates(unloaded);
        stored = co_await std::move(reading);
    }

    std::vector<NoteEdit> edits;
    for (const auto &[id, edit] : notes) {
        if (!edit) {
            auto removing = index->remove(SearchDocuments::noteID(id), generation);
            co_await std::move(removing);
            continue;
        }
        edits.push_back(*edit);
    }
    if (edits.empty())
        co_return;
    // A note's document holds the user's sentences, found by comparing the
    // edit with the generated note: the work of a long note is done off the
    // main thread, so a note's autosave never stalls typing.
    QFuture<QList<SearchIndex::Doc>> making = QtConcurrent::run(
        &noteDocumentQueue(), [edits = std::move(edits), loadedStarts = std::move(loadedStarts), stored = std::move(stored)] {
            QList<SearchIndex::Doc> docs;
            for (const NoteEdit &edit : edits)
                docs.append(SearchDocuments::note(edit, SearchDocuments::noteDate(edit, loadedStarts, stored)));
            return docs;
        });
    QList<SearchIndex::Doc> docs = co_await making;
    auto writing = index->upsert(std::move(docs), generation);
    co_await std::move(writing);
}

// ---- Setters ----

void AppModel::setSearchQuery(const QString &value)
{
    if (m_searchQuery == value)
        return;
    m_searchQuery = value;
    emit searchQueryChanged();
}

void AppModel::setIsSearching(bool value)
{
    if (m_isSearching == value)
        return;
    m_isSearching = value;
    emit isSearchingChanged();
}

void AppModel::setSearchHits(const QList<SearchIndex::Hit> &value)
{
    if (m_searchHits == value)
        return;
    m_searchHits = value;
    emit searchHitsChanged();
}

void AppModel::setSearchAnswer(const std::optional<SearchAnswer> &value)
{
    if (m_searchAnswer == value)
        return;
    m_searchAnswer = value;
    emit searchAnswerChanged();
}
