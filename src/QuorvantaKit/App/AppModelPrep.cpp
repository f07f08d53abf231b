#include "App/AppModel.h"

#include "Models/NoteDiff.h"
#include "Services/AI/PrepNoteService.h"
#include "Support/Log.h"
#include "Support/TextCut.h"

#include <algorithm>
#include <utility>

// Prep-note orchestration: per-meeting state, generation, reconcile, cached notes.
//
// A generation runs in a task of its own under a token kept in m_prepTasks;
// its result is published only while the meeting's version tag and the
// signed-in account are still those it started with. A run that ends without
// publishing (a discarded note, a cancellation) never leaves its meeting
// loading: while it is still the meeting's current run, the meeting gets back
// the state it had before the run. The token marks the run as cancelled; it
// does not cut the wait for the service's note short.

namespace {

void logPrep(Log::Level level, const QString &event, const Log::Fields &fields = {},
         const std::optional<QString> &message = std::nullopt)
{
    Log::shared().write(level, Log::Category::prep, event, message, fields);
}

QString meetingRef(const QString &id)
{
    return Log::ref(id);
}

// The version tags seen, one per meeting id, would otherwise grow by every
// meeting of every day the model ever reconciled.
constexpr qsizetype prepVersionsLimit = 256;

} // namespace

QString AppModel::prepVersionTag(const Meeting &meeting)
{
    return meeting.prepVersion() + PrepNote::versionSuffix;
}

// ---- Generation ----

void AppModel::generatePrep(const Meeting &meeting, bool force, bool includePeople, bool automatic)
{
    // Nothing starts while the account changes: the meeting and its edit
    // belong to the account that leaves.
    if (m_accountTransition)
        return;
    // A changed meeting has its running task cancelled and its state cleared here.
    reconcilePrep({meeting});
    const auto current = m_prep.constFind(meeting.id);
    if (current != m_prep.cend() && current->isLoading())
        return;
    if (!automatic)
        forgetRetriesOf(meeting.alertKey());

    const QString tag = prepVersionTag(meeting);
    std::optional<PrepState> before;
    if (current != m_prep.cend())
        before = *current;
    m_prepBefore[meeting.id] = before;

    setRegenerateFailure(meeting.id, std::nullopt);
    setPrep(meeting.id, PrepState::loading());
    if (includePeople)
        startPersonBriefs(meeting, force);

    logPrep(Log::Level::info, QStringLiteral("generate.start"),
        {{QStringLiteral("meeting"), meetingRef(meeting.id)},
         {QStringLiteral("force"), force},
         {QStringLiteral("edited"), m_noteEdits.contains(meeting.id)}});

    const QDateTime started = m_deps.clock->now();
    const Async::CancelToken token = m_lifetime.child();
    m_prepTasks[meeting.id] = token;
    Async::startVoid(
        generatePrepIn(QPointer<AppModel>(this), meeting, force, automatic, tag, started, token, m_accountGeneration));
}

QCoro::Task<void> AppModel::generatePrepIn(QPointer<AppModel> self, Meeting meeting, bool force, bool automatic,
                                           QString tag, QDateTime started, Async::CancelToken token,
                                           quint64 generation)
{
    const QString op = QStringLiteral("prep-") + meetingRef(meeting.id);

    std::optional<QString> readerNotes;
    if (const auto edit = self->m_noteEdits.constFind(meeting.id); edit != self->m_noteEdits.cend())
        readerNotes = NoteDiff::userSentences(edit->base, edit->text).join(QLatin1Char('\n'));
    const std::optional<QString> account = self->m_googleEmail;
    PrepNoteService *service = self->m_deps.prepNotes;

    std::optional<PrepNote> note;
    std::exception_ptr error;
    try {
        // The wait is bound to the model's life, not to the run: a run
        // cancelled because its meeting or account changed still receives the
        // note the service goes on making, and discards it below with its
        // log entry. The service's own cancellation (a newer version of the
        // meeting, clearing) still ends the wait with a failure.
        const Async::Context context(self->m_lifetime, op);
        auto asking = service->note(meeting, force, readerNotes, context);
        note.emplace(co_await std::move(asking));
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;

    const Log::OpBinding binding(op);
    const qint64 ms = started.msecsTo(self->m_deps.clock->now());
    const auto versionHolds = [&] {
        const auto seen = self->m_prepVersions.constFind(meeting.id);
        return seen != self->m_prepVersions.cend() && *seen == tag;
    };

    if (note) {
        const bool holds = !token.isCancelled() && versionHolds() && self->m_isGoogleSignedIn &&
                           self->m_googleEmail == account && self->generationHolds(generation);
        if (!holds) {
            logPrep(Log::Level::info, QStringLiteral("generate.discarded"),
                {{QStringLiteral("reason"), QStringLiteral("account_changed")}});
            self->settleDiscardedPrep(meeting.id, token);
            self->finishPrepTask(meeting.id, token);
            co_return;
        }
        self->finishPrepTask(meeting.id, token);
        self->prepSucceeded(meeting, *note, ms);
        co_return;
    }

    if (token.isCancelled() || !versionHolds() || !self->generationHolds(generation)) {
        self->settleDiscardedPrep(meeting.id, token);
        self->finishPrepTask(meeting.id, token);
        co_return;
    }
    self->finishPrepTask(meeting.id, token);
    self->prepFailed(meeting, force, automatic, error, ms);
}

void AppModel::finishPrepTask(const QString &meetingID, const Async::CancelToken &token)
{
    if (const auto task = m_prepTasks.find(meetingID); task != m_prepTasks.end() && task->second == token)
        m_prepTasks.erase(task);
}

void AppModel::prunePrepState()
{
    QSet<QString> live;
    const std::initializer_list<const std::vector<Meeting> *> lists{&m_meetings, &m_allMeetings, &m_soonAfterMidnight,
                                                                     &m_dayMeetings};
    for (const auto *list : lists)
        for (const auto &meeting : *list)
            live.insert(meeting.id);
    for (const auto &[id, token] : m_prepTasks)
        live.insert(id);
    for (const auto &[id, token] : m_personBriefTasks)
        live.insert(id);
    for (const auto &[key, booked] : m_prepRetryMeetings)
        live.insert(booked.id);
    const auto gone = [&live](const auto &entry) { return !live.contains(entry.key()); };
    if (m_prep.removeIf(gone) > 0)
        emit prepChanged();
    if (m_personBriefs.removeIf(gone) > 0)
        emit personBriefsChanged();
    if (m_regenerateFailures.removeIf(gone) > 0)
        emit regenerateFailuresChanged();
}

void AppModel::prepSucceeded(const Meeting &meeting, const PrepNote &note, qint64 ms)
{
    m_prepBefore.erase(meeting.id);
    forgetRetriesOf(meeting.alertKey());
    setPrep(meeting.id, PrepState::ready(note));
    indexPrepNote(note, meeting);

    Log::Fields fields{{QStringLiteral("meeting"), meetingRef(meeting.id)},
                       {QStringLiteral("ms"), ms},
                       {QStringLiteral("emails"), note.emailCount},
                       {QStringLiteral("slack"), note.slackCount},
                       {QStringLiteral("chars"), qlonglong(TextCut::characterCount(note.text))}};
    if (!note.warnings.isEmpty())
        fields.insert(QStringLiteral("warnings"), qlonglong(note.warnings.size()));
    logPrep(Log::Level::info, QStringLiteral("generate.ok"), fields);

    rebaseEdit(meeting.id, note.text);
    if (auto people = finishedPersonBriefs(meeting.id))
        m_deps.prepNotes->storePeople(std::move(*people), meeting);
}

void AppModel::prepFailed(const Meeting &meeting, bool force, bool automatic, const std::exception_ptr &error,
                          qint64 ms)
{
    std::optional<PrepState> before;
    if (const auto it = m_prepBefore.find(meeting.id); it != m_prepBefore.end()) {
        before = it->second;
        m_prepBefore.erase(it);
    }

    const bool offline = Log::isNoNetwork(error);
    const QString description = Log::message(error);
    Log::Fields fields{{QStringLiteral("meeting"), meetingRef(meeting.id)}, {QStringLiteral("ms"), ms}};
    if (offline)
        fields.insert(QStringLiteral("offline"), true);
    logPrep(offline ? Log::Level::warning : Log::Level::error, QStringLiteral("generate.failed"),
        Log::withError(fields, error), description);

    // A failed regeneration keeps the note on screen and says why beside it.
    if (force && before && before->isReady()) {
        setPrep(meeting.id, *before);
        setRegenerateFailure(meeting.id, description);
        logPrep(Log::Level::notice, QStringLiteral("regenerate.kept_previous"),
            {{QStringLiteral("meeting"), meetingRef(meeting.id)}, {QStringLiteral("offline"), offline}});
        return;
    }

    const QDateTime now = m_deps.clock->now();
    bool scheduled = false;
    if ((automatic || offline) && meeting.start > now) {
        if (m_autoPrepRetries.failed(meeting.alertKey(), error, now)) {
            m_prepRetryMeetings[meeting.alertKey()] = meeting;
            scheduled = true;
        }
    }
    const QString text =
        scheduled && offline ? tr("Offline. The note will be made when you're back online.") : description;
    setPrep(meeting.id, PrepState::failed(text));

    if (scheduled) {
        Log::Fields retry{{QStringLiteral("meeting"), meetingRef(meeting.id)},
                          {QStringLiteral("offline"), offline},
                          {QStringLiteral("automatic"), automatic}};
        if (const auto wait = prepRetryWait(meeting, now))
            retry.insert(QStringLiteral("in_s"), *wait);
        logPrep(Log::Level::notice, QStringLiteral("auto.retry_scheduled"), retry);
    }
}

void AppModel::settleDiscardedPrep(const QString &meetingID, const Async::CancelToken &token)
{
    const auto task = m_prepTasks.find(meetingID);
    if (task == m_prepTasks.end() || !(task->second == token))
        return;
    std::optional<PrepState> before;
    if (const auto it = m_prepBefore.find(meetingID); it != m_prepBefore.end()) {
        before = it->second;
        m_prepBefore.erase(it);
    }
    const auto state = m_prep.constFind(meetingID);
    if (state != m_prep.cend() && state->isLoading())
        setPrep(meetingID, before);
}

std::optional<qint64> AppModel::prepRetryWait(const Meeting &meeting, const QDateTime &now) const
{
    const auto due = m_autoPrepRetries.due.find(meeting.alertKey());
    if (due == m_autoPrepRetries.due.end())
        return std::nullopt;
    // Whole seconds, truncated toward zero.
    return now.msecsTo(due->second) / 1000;
}

// ---- Reconcile, stale notes, cache ----

void AppModel::reconcilePrep(const std::vector<Meeting> &meetings)
{
    for (const auto &meeting : meetings) {
        const QString tag = prepVersionTag(meeting);
        std::optional<QString> previous;
        if (const auto seen = m_prepVersions.constFind(meeting.id); seen != m_prepVersions.cend())
            previous = *seen;
        else if (const auto state = m_prep.constFind(meeting.id); state != m_prep.cend() && state->isReady())
            previous = state->note()->version;
        m_prepVersions.insert(meeting.id, tag);
        if (!previous || *previous == tag)
            continue;

        if (const auto task = m_prepTasks.find(meeting.id); task != m_prepTasks.end()) {
            task->second.cancel();
            m_prepTasks.erase(task);
        }
        m_prepBefore.erase(meeting.id);
        if (const auto task = m_personBriefTasks.find(meeting.id); task != m_personBriefTasks.end()) {
            task->second.cancel();
            m_personBriefTasks.erase(task);
        }
        setPrep(meeting.id, std::nullopt);
        setPersonBriefs(meeting.id, std::nullopt);
        setRegenerateFailure(meeting.id, std::nullopt);
        m_autoPrepAttempted.remove(meeting.alertKey());

        // Retries booked under an earlier start of the same meeting go too.
        QStringList keys;
        for (const auto &[key, booked] : m_prepRetryMeetings)
            if (booked.id == meeting.id)
                keys.append(key);
        for (const auto &key : keys)
            forgetRetriesOf(key);
        m_autoPrepRetries.forget(meeting.alertKey());

        logPrep(Log::Level::info, QStringLiteral("cache.invalidated"),
            {{QStringLiteral("meeting"), meetingRef(meeting.id)}, {QStringLiteral("reason"), QStringLiteral("event_changed")}});
    }

    // Past its limit the table keeps only the meetings something still
    // refers to: the lists on show, a state, a run, people briefs, a booked
    // retry. A meeting dropped here holds nothing a change would clear; it
    // is simply seen for the first time again.
    if (m_prepVersions.size() <= prepVersionsLimit)
        return;
    QSet<QString> live;
    const std::initializer_list<const std::vector<Meeting> *> lists{&meetings, &m_meetings, &m_allMeetings,
                                                                     &m_soonAfterMidnight, &m_dayMeetings};
    for (const auto *list : lists)
        for (const auto &meeting : *list)
            live.insert(meeting.id);
    for (auto id = m_prep.keyBegin(); id != m_prep.keyEnd(); ++id)
        live.insert(*id);
    for (auto id = m_personBriefs.keyBegin(); id != m_personBriefs.keyEnd(); ++id)
        live.insert(*id);
    for (auto id = m_regenerateFailures.keyBegin(); id != m_regenerateFailures.keyEnd(); ++id)
        live.insert(*id);
    for (const auto &[id, token] : m_prepTasks)
        live.insert(id);
    for (const auto &[id, token] : m_personBriefTasks)
        live.insert(id);
    for (const auto &[key, booked] : m_prepRetryMeetings)
        live.insert(booked.id);
    m_prepVersions.removeIf([&live](const auto &entry) { return !live.contains(entry.key()); });
}

void AppModel::dropStalePrep(const std::vector<Meeting> &meetings, const QDateTime &now)
{
    for (const auto &meeting : meetings) {
        const auto state = m_prep.constFind(meeting.id);
        if (state == m_prep.cend() || !state->isReady())
            continue;
        const QDateTime dayStart = startOfDay(meeting.start);
        if (!(state->note()->generatedAt < dayStart && now >= dayStart && now < meeting.end))
            continue;
        setPrep(meeting.id, std::nullopt);
        setPersonBriefs(meeting.id, std::nullopt);
        setRegenerateFailure(meeting.id, std::nullopt);
        m_autoPrepAttempted.remove(meeting.alertKey());
        logPrep(Log::Level::info, QStringLiteral("cache.invalidated"),
            {{QStringLiteral("meeting"), meetingRef(meeting.id)},
             {QStringLiteral("reason"), QStringLiteral("made_before_meeting_day")}});
    }
}

QCoro::Task<void> AppModel::loadCachedPrepNotes(std::optional<std::vector<Meeting>> meetings)
{
    // The service answers from memory or its file: nothing here suspends, so
    // the whole pass runs before anything else on the main thread.
    const std::vector<Meeting> list = meetings ? std::move(*meetings) : m_meetings;
    // An unreadable notes.json is tried again with every pass.
    if (m_noteEditsUnreadable && recoverNoteEdits() && !m_errorMessage)
        setErrorMessage(noteEditsUnreadableText());
    reconcilePrep(list);
    dropStalePrep(list, m_deps.clock->now());
    // The notes of the meetings not shown yet that the service no longer holds
    // in memory come back from its file in one read.
    std::vector<Meeting> unshown;
    for (const auto &meeting : list)
        if (!m_prep.contains(meeting.id))
            unshown.push_back(meeting);
    m_deps.prepNotes->prefetch(unshown);
    for (const auto &meeting : list) {
        if (m_prep.contains(meeting.id))
            continue;
        const auto note = m_deps.prepNotes->cached(meeting, m_deps.clock->now());
        if (!note)
            continue;
        const auto seen = m_prepVersions.constFind(meeting.id);
        if (seen == m_prepVersions.cend() || *seen != note->version)
            continue;
        setPrep(meeting.id, PrepState::ready(*note));
        indexPrepNote(*note, meeting);
        rebaseEdit(meeting.id, note->text);
        if (!m_personBriefs.contains(meeting.id) && note->people) {
            std::vector<BriefItem> rows;
            for (const auto &brief : *note->people)
                rows.push_back(BriefItem{brief, false});
            setPersonBriefs(meeting.id, std::move(rows));
        }
    }
    prunePrepState();
    co_return;
}

std::optional<QString> AppModel::prepText(const QString &meetingID) const
{
    if (const auto edit = m_noteEdits.constFind(meetingID); edit != m_noteEdits.cend())
        return edit->text;
    if (const auto state = m_prep.constFind(meetingID); state != m_prep.cend() && state->isReady())
        return state->note()->text;
    return std::nullopt;
}

// ---- Clearing ----

void AppModel::clearPrepNotes()
{
    // The versions seen of the meetings stay: they are still this account's
    // meetings, and a meeting that changes after the clear must still drop the
    // people list or note made for it since.
    cancelPrepTasks();
    Async::startVoid(clearPrepNotesIn(QPointer<AppModel>(this)));
}

QCoro::Task<void> AppModel::clearPrepNotesIn(QPointer<AppModel> self)
{
    self->m_deps.prepNotes->clear();
    const std::shared_ptr<SearchIndex> index = self->m_deps.searchIndex;
    co_await index->removeGenerated();
    if (!self)
        co_return;
    if (!self->m_prep.isEmpty()) {
        self->m_prep.clear();
        emit self->prepChanged();
    }
    if (!self->m_personBriefs.isEmpty()) {
        self->m_personBriefs.clear();
        emit self->personBriefsChanged();
    }
    if (!self->m_regenerateFailures.isEmpty()) {
        self->m_regenerateFailures.clear();
        emit self->regenerateFailuresChanged();
    }
    self->m_autoPrepAttempted.clear();
    self->resetPrepRetries(std::nullopt);
}

void AppModel::dropFailedPrep()
{
    if (!m_hasKavriKey)
        return;
    bool changed = false;
    for (auto it = m_prep.begin(); it != m_prep.end();) {
        if (it->isFailed()) {
            it = m_prep.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed)
        emit prepChanged();
}

void AppModel::cancelPrepTasks()
{
    for (auto &[id, token] : m_prepTasks)
        token.cancel();
    m_prepTasks.clear();
    m_prepBefore.clear();
    for (auto &[id, token] : m_personBriefTasks)
        token.cancel();
    m_personBriefTasks.clear();
}

void AppModel::cancelPrepWork()
{
    cancelPrepTasks();
    // The versions seen so far are of the old account's meetings. A meeting of
    // a calendar both accounts share has the same id in the new account, and
    // the new account would take it for a changed meeting (an invalidation
    // logged, its automatic attempt and retries forgotten).
    m_prepVersions.clear();
}

void AppModel::forgetPrepState()
{
    if (!m_personBriefs.isEmpty()) {
        m_personBriefs.clear();
        emit personBriefsChanged();
    }
    m_autoPrepAttempted.clear();
    resetPrepRetries(std::nullopt);
    if (!m_prep.isEmpty()) {
        m_prep.clear();
        emit prepChanged();
    }
    if (!m_regenerateFailures.isEmpty()) {
        m_regenerateFailures.clear();
        emit regenerateFailuresChanged();
    }
}

void AppModel::stopPrepTasks()
{
    // Taken out first: the change signals below may start new work.
    const auto prepTasks = std::exchange(m_prepTasks, {});
    auto before = std::exchange(m_prepBefore, {});
    const auto briefTasks = std::exchange(m_personBriefTasks, {});

    // Each meeting a cancelled run left loading gets back what it showed before.
    for (const auto &[id, token] : prepTasks) {
        token.cancel();
        const auto state = m_prep.constFind(id);
        if (state == m_prep.cend() || !state->isLoading())
            continue;
        const auto previous = before.find(id);
        setPrep(id, previous != before.end() ? previous->second : std::nullopt);
    }

    // People lists a cancelled run left half done are dropped, so that
    // showing the card starts them again.
    for (const auto &[id, token] : briefTasks) {
        token.cancel();
        const auto rows = m_personBriefs.constFind(id);
        if (rows != m_personBriefs.cend() &&
            std::any_of(rows->begin(), rows->end(), [](const BriefItem &row) { return row.isLoading; }))
            setPersonBriefs(id, std::nullopt);
    }
}

// ---- Setters ----

namespace {

// Sets (or, with none, removes) one entry of a published table; false when
// that changed nothing.
template <typename T>
bool setEntry(QMap<QString, T> &table, const QString &key, std::optional<T> value)
{
    const auto it = table.find(key);
    if (!value) {
        if (it == table.end())
            return false;
        table.erase(it);
        return true;
    }
    if (it != table.end() && *it == *value)
        return false;
    table.insert(key, std::move(*value));
    return true;
}

} // namespace

void AppModel::setPrep(const QString &meetingID, std::optional<PrepState> state)
{
    if (setEntry(m_prep, meetingID, std::move(state)))
        emit prepChanged();
}

void AppModel::setPersonBriefs(const QString &meetingID, std::optional<std::vector<BriefItem>> rows)
{
    if (setEntry(m_personBriefs, meetingID, std::move(rows)))
        emit personBriefsChanged();
}

void AppModel::setRegenerateFailure(const QString &meetingID, std::optional<QString> text)
{
    if (setEntry(m_regenerateFailures, meetingID, std::move(text)))
        emit regenerateFailuresChanged();
}

void AppModel::forgetRetriesOf(const QString &alertKey)
{
    m_autoPrepRetries.forget(alertKey);
    m_prepRetryMeetings.erase(alertKey);
}
