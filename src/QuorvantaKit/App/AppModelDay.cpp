// The day snapshot (schedule.json) and the other days shown in the popover.

#include "App/AppModel.h"

#include "App/ScheduleRedaction.h"
#include "Models/GoogleAccountLinks.h"
#include "Models/ScheduleStore.h"
#include "Services/Google/CalendarService.h"
#include "Support/AppSettings.h"
#include "Support/HTTP.h"
#include "Support/Log.h"
#include "Support/URLError.h"
#include "Support/UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

void logDay(Log::Level level, Log::Category category, const QString &event, const Log::Fields &fields = {},
         const std::optional<QString> &message = std::nullopt)
{
    Log::shared().write(level, category, event, message, fields);
}

// Snapshot reads and writes run here one after another, off the main thread,
// so that a read never overtakes a write and two writes land in order.
QThreadPool &fileQueue()
{
    // Allocated once and not deleted, so no destructor has to wait for it at exit. The single
    // thread is what gives the order, and an expiry of -1 keeps that thread alive when idle.
    static QThreadPool *pool = [] {
        auto *queue = new QThreadPool();
        queue->setMaxThreadCount(1);
        queue->setExpiryTimeout(-1);
        return queue;
    }();
    return *pool;
}

std::optional<QString> accountReference(const std::optional<QString> &email)
{
    if (!email)
        return std::nullopt;
    return ScheduleSnapshot::accountReference(*email);
}

} // namespace

QString AppModel::schedulePath() const
{
    return QDir(m_deps.supportDirectory).filePath(ScheduleStore::fileName);
}

void AppModel::waitForFileWrites()
{
    // Blocks the calling thread until the queue is empty, which covers queued reads and other work
    // as well as writes.
    fileQueue().waitForDone();
}

void AppModel::queueFileWork(std::function<void()> work)
{
    // Sharing the snapshot queue puts this work in order with the reads and writes queued before
    // and after it.
    fileQueue().start(std::move(work));
}

std::vector<std::pair<QString, qsizetype>> AppModel::structureSizes() const
{
    // The cast gives Qt and standard containers, whose sizes differ in type, one common type.
    const auto count = [](const auto &container) { return qsizetype(container.size()); };
    return {
        {QStringLiteral("meetings"), count(m_meetings)},
        {QStringLiteral("allMeetings"), count(m_allMeetings)},
        {QStringLiteral("soonAfterMidnight"), count(m_soonAfterMidnight)},
        {QStringLiteral("dayMeetings"), count(m_dayMeetings)},
        {QStringLiteral("dayCache"), count(m_dayCache)},
        {QStringLiteral("noteEdits"), count(m_noteEdits)},
        {QStringLiteral("prep"), count(m_prep)},
        {QStringLiteral("personBriefs"), count(m_personBriefs)},
        {QStringLiteral("prepVersions"), count(m_prepVersions)},
        {QStringLiteral("prepTasks"), count(m_prepTasks)},
        {QStringLiteral("prepBefore"), count(m_prepBefore)},
        {QStringLiteral("personBriefTasks"), count(m_personBriefTasks)},
        {QStringLiteral("regenerateFailures"), count(m_regenerateFailures)},
        {QStringLiteral("autoPrepAttempted"), count(m_autoPrepAttempted)},
        {QStringLiteral("prepRetriesDue"), count(m_autoPrepRetries.due)},
        {QStringLiteral("prepRetriesUsed"), count(m_autoPrepRetries.used)},
        {QStringLiteral("prepRetriesOffline"), count(m_autoPrepRetries.offlineStreak)},
        {QStringLiteral("prepRetryMeetings"), count(m_prepRetryMeetings)},
        {QStringLiteral("travelWarnings"), count(m_travelWarnings)},
        {QStringLiteral("travelTasks"), count(m_travelTasks)},
        {QStringLiteral("briefsByDay"), count(m_briefsByDay)},
        {QStringLiteral("briefGeneratingDays"), count(m_briefGeneratingDays)},
        {QStringLiteral("briefExpandedDays"), count(m_briefExpandedDays)},
        {QStringLiteral("dailyBriefTasks"), count(m_dailyBriefTasks)},
        {QStringLiteral("searchHits"), count(m_searchHits)},
        {QStringLiteral("accountSteps"), count(m_accountSteps)},
    };
}

// ---- Snapshot ----

QCoro::Task<void> AppModel::restoreSchedule(QDateTime now)
{
    // The coroutine takes a QPointer instead of running on this, so it can find out after each
    // wait whether the model still exists.
    return restoreScheduleIn(QPointer<AppModel>(this), std::move(now));
}

QCoro::Task<void> AppModel::restoreScheduleIn(QPointer<AppModel> self, QDateTime now)
{
    // A snapshot is meant for a model that has nothing yet; once meetings or a refresh are there,
    // it would replace newer data.
    if (!self || !self->m_isGoogleSignedIn || !self->m_allMeetings.empty() || self->m_lastRefresh)
        co_return;
    // The account, its generation and the path are taken before the read, so that the check
    // afterwards can tell whether the account changed meanwhile.
    const std::optional<QString> reference = accountReference(self->m_googleEmail);
    const quint64 generation = self->m_accountGeneration;
    const QString path = self->schedulePath();
    const auto read = [path] { return ScheduleStore::load(path); };
    // Running on the file queue lets writes already queued finish first, so the read sees their
    // result.
    QFuture<std::optional<ScheduleSnapshot>> reading = QtConcurrent::run(&fileQueue(), read);
    std::optional<ScheduleSnapshot> snapshot = co_await reading;
    if (!self)
        co_return;

    // A refresh or an account change during the read wins over the snapshot.
    const bool applies = self->m_isGoogleSignedIn && self->generationHolds(generation)
                         && accountReference(self->m_googleEmail) == reference
                         && self->m_allMeetings.empty() && !self->m_lastRefresh && snapshot && reference
                         && snapshot->account == *reference && snapshot->day == self->dayKey(now);
    // The snapshot must also belong to this account and to the day of now; yesterday's file is
    // skipped, not shown as today.
    if (!applies) {
        logDay(Log::Level::info, Log::Category::calendar, QStringLiteral("schedule.restore_skipped"),
            {{QStringLiteral("stored"), snapshot.has_value()}});
        co_return;
    }

    // The file holds the redacted form written by storeSchedule, and restoring it takes the
    // account's address. The address is present here because the check above required a reference
    // made from it.
    snapshot->meetings = ScheduleRedaction::restore(std::move(snapshot->meetings), *self->m_googleEmail);
    // Remembered as already stored, so that storing the same list for the same day does not write
    // the file again.
    self->m_storedSchedule = snapshot;
    self->m_allMeetings = snapshot->meetings;
    self->reconcilePrep(self->m_allMeetings);
    auto shown = self->filtered(self->m_allMeetings);
    if (shown != self->m_meetings)
        self->setMeetings(std::move(shown));
    // The meetings are in place before the time moves on, and tick waits until the cached prep
    // notes have been loaded.
    self->setNow(now);
    logDay(Log::Level::info, Log::Category::calendar, QStringLiteral("schedule.restored"),
        {{QStringLiteral("meetings"), qlonglong(snapshot->meetings.size())}});
    auto loading = self->loadCachedPrepNotes(std::nullopt);
    co_await std::move(loading);
    if (!self)
        co_return;
    self->tick();
}

void AppModel::storeSchedule(const QDateTime &day)
{
    if (!m_googleEmail || m_accountTransition)
        return;
    ScheduleSnapshot snapshot{ScheduleSnapshot::accountReference(*m_googleEmail), dayKey(day), m_allMeetings};
    // The comparison uses the unredacted copy in memory, so an unchanged list costs neither
    // redaction nor a write.
    if (m_storedSchedule == snapshot)
        return;
    // Redacted on the file queue with the write: a copy of the list is all
    // the main thread makes.
    ScheduleSnapshot onDisk = snapshot;
    m_storedSchedule = std::move(snapshot);
    // Nobody waits for the write; a failure is logged by the record-file layer,
    // and the same content is not written again until it changes.
    // A write still waiting when the account changes is dropped: the wipe
    // that follows must not find the old account's snapshot back afterwards.
    QThreadPool &queue = fileQueue();
    // Takes copies and the generation cell rather than this, because it runs on another thread and
    // perhaps much later.
    queue.start([onDisk = std::move(onDisk), account = *m_googleEmail, path = schedulePath(),
                 cell = m_generationCell, generation = m_accountGeneration]() mutable {
        // Read when the write's turn comes, not when it was queued; that is how an account change
        // in between is noticed.
        if (cell->load() != generation)
            return;
        onDisk.meetings = ScheduleRedaction::redact(std::move(onDisk.meetings), account);
        ScheduleStore::save(onDisk, path);
    });
}

// ---- Days ----

QDateTime AppModel::displayedDay() const
{
    // With m_now at 15:20 on 3 May and an offset of -1, this is the start of 2 May. The result is
    // also the key into m_dayCache.
    return addDays(startOfDay(m_now), m_dayOffset);
}

bool AppModel::todayLoadFailed(const std::optional<QDateTime> &lastRefresh, bool isRefreshing, bool hasError)
{
    return !lastRefresh && !isRefreshing && hasError;
}

bool AppModel::todayLoadFailed() const
{
    // Meetings restored from the snapshot are enough to show today, so a failed first refresh does
    // not count as a failed load then.
    return m_allMeetings.empty() && todayLoadFailed(m_lastRefresh, m_isRefreshing, m_errorMessage.has_value());
}

void AppModel::clearDayError()
{
    // The shared error message is cleared only while it is still the day's own text; an error set
    // since by something else stays visible.
    if (m_dayError && m_errorMessage == m_dayError)
        setErrorMessage(std::nullopt);
    m_dayError.reset();
}

void AppModel::cancelDayTask()
{
    if (m_dayTask) {
        // A cancelled load returns without touching the model, so the loading flag has to be
        // lowered here.
        m_dayTask->cancel();
        m_dayTask.reset();
    }
    setIsLoadingDay(false);
}

void AppModel::showDay(int offset, bool forceReload)
{
    // An offset beyond the limit lands on the last allowed day instead of being refused.
    setDayOffset(std::clamp(offset, -maxDayOffset, maxDayOffset));
    // Every path below either starts the successor of a cancelled load or
    // lowers the loading flag, so it never stays up for a load that ended.
    if (m_dayTask) {
        m_dayTask->cancel();
        m_dayTask.reset();
    }
    setDayLoadFailed(false);
    clearDayError();

    // Today is shown from m_meetings, so the other day's list is emptied and no load is started.
    if (m_dayOffset == 0) {
        setDayNotice(std::nullopt);
        if (!m_dayMeetings.empty())
            setDayMeetings({});
        setIsLoadingDay(false);
        return;
    }

    const QDateTime day = displayedDay();
    const auto cached = m_dayCache.find(day);
    setDayNotice(cached != m_dayCache.end() ? cached->second.notice : std::nullopt);
    if (cached != m_dayCache.end()) {
        // The cache holds unfiltered meetings and the filter runs on display, so a changed filter
        // works without a fetch. An old entry is still shown while the reload runs.
        setDayMeetings(filtered(cached->second.meetings));
        if (!forceReload && cached->second.fetched.secsTo(m_deps.clock->now()) < dayCacheFreshSeconds) {
            setIsLoadingDay(false);
            return;
        }
    } else if (!m_dayMeetings.empty()) {
        // With nothing cached, the previous day's meetings must not stay under the new day.
        setDayMeetings({});
    }

    // A cached day remains on show even when no load can be started.
    if (!m_isGoogleSignedIn || m_accountTransition) {
        setIsLoadingDay(false);
        return;
    }

    setIsLoadingDay(true);
    const Async::CancelToken token = m_lifetime.child();
    m_dayTask = token;
    // The load carries the day, account, token and generation of this moment, since any of them
    // may have changed by the time the answer arrives.
    Async::startVoid(loadDayIn(QPointer<AppModel>(this), day, m_googleEmail, token, m_accountGeneration));
}

QCoro::Task<void> AppModel::loadDayIn(QPointer<AppModel> self, QDateTime day, std::optional<QString> account,
                                      Async::CancelToken token, quint64 generation)
{
    const QDateTime end = self->addDays(day, 1);
    // A copy, so the function being awaited outlives the model if that is destroyed during the
    // fetch.
    const DayFetcher fetcher = self->m_deps.dayFetcher;
    // A server that never answers ends the wait as a timeout, as a refresh's does.
    CalendarFetch fetch;
    std::exception_ptr error;
    // The deadline works on a child token, so a timeout does not mark the load itself as
    // cancelled. That lets the code below tell a timeout, which is reported, from a cancel, which
    // stays silent.
    const Async::CancelToken fetchToken = token.child();
    Async::Deadline deadline(self->m_deps.clock, std::chrono::seconds(refreshWaitSeconds), fetchToken);
    try {
        auto fetching = fetcher(day, end, account, fetchToken);
        fetch = co_await std::move(fetching);
    } catch (...) {
        error = std::current_exception();
    }
    deadline.end();
    if (error && deadline.expired() && !token.isCancelled())
        error = std::make_exception_ptr(URLError(URLError::timedOut));
    // A cancelled load changes nothing, whatever its result: a late answer
    // never overwrites a newer day, nor reaches another account.
    if (!self || token.isCancelled() || !self->generationHolds(generation))
        co_return;
    // Clears m_dayTask only if it still belongs to this load.
    const auto ended = [&self, &token] {
        if (self->m_dayTask == token)
            self->m_dayTask.reset();
        self->setIsLoadingDay(false);
    };

    if (error) {
        Log::Fields fields = Log::withError({{QStringLiteral("offset"), self->m_dayOffset}}, error);
        const bool noNetwork = Log::isNoNetwork(error);
        if (noNetwork)
            fields.insert(QStringLiteral("offline"), true);
        logDay(noNetwork ? Log::Level::warning : Log::Level::error, Log::Category::calendar, QStringLiteral("day.failed"),
            fields, Log::message(error));
        const QString text = HTTP::isOffline(error) ? tr("Offline. Can't load that day right now.") : Log::message(error);
        self->setErrorMessage(text);
        // The text is kept so that clearDayError can recognise it as the day's own error later.
        self->m_dayError = text;
        // If an older copy of the day is cached, it stays on show and the day does not count as
        // failed.
        self->setDayLoadFailed(self->m_dayCache.find(day) == self->m_dayCache.end());
        ended();
        co_return;
    }

    // The offset is relative to m_now, so midnight can move it: offset 1 at 23:59 on 3 May means 4
    // May, but a minute later 5 May. The answer for 4 May is then dropped.
    if (self->displayedDay() != day) {
        ended();
        co_return;
    }
    const bool partial = !fetch.failedCalendars.isEmpty() || fetch.listFailed;
    std::vector<Meeting> meetings;
    if (partial) {
        const auto cached = self->m_dayCache.find(day);
        // What the cache knows of the day goes into the merge, so calendars that failed this time
        // need not lose their meetings; with no cache it starts from an empty list.
        meetings = fetch.merged(cached != self->m_dayCache.end() ? cached->second.meetings : std::vector<Meeting>(), day, end);
        logDay(Log::Level::warning, Log::Category::calendar, QStringLiteral("day.partial"),
            {{QStringLiteral("failed"), qlonglong(fetch.failedCalendars.size())},
             {QStringLiteral("list_failed"), fetch.listFailed}});
    } else {
        meetings = std::move(fetch.meetings);
    }
    const auto notice = fetch.staleNotice();
    self->m_dayCache[day] = DayCacheEntry{self->m_deps.clock->now(), meetings, notice};
    self->setDayNotice(notice);
    self->reconcilePrep(meetings);
    self->setDayMeetings(self->filtered(meetings));
    // The range is passed on only after a complete fetch, because a partial list does not account
    // for the whole day.
    self->index(meetings, partial ? std::nullopt : std::make_optional(std::make_pair(day, end)));
    auto loading = self->loadCachedPrepNotes(self->m_dayMeetings);
    co_await std::move(loading);
    // The day may have been left during this second wait. Calling ended then would lower the
    // loading flag of the load that took over.
    if (!self || token.isCancelled())
        co_return;
    ended();
}

QCoro::Task<void> AppModel::refreshDisplayedDay()
{
    // Calendars added or hidden since are taken into account.
    CalendarService::invalidateCalendarList();
    if (m_dayOffset != 0) {
        // Forcing the reload passes over the freshness check. The load runs on its own, so this
        // coroutine finishes without waiting for it.
        showDay(m_dayOffset, true);
        co_return;
    }
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

QCoro::Task<CalendarFetch> AppModel::defaultDayFetch(QDateTime from, QDateTime to, std::optional<QString> account,
                                                     Async::CancelToken token)
{
    // The setting and dependencies are read here and passed by value, so the coroutine does not
    // need the model after its waits.
    return defaultDayFetchIn(m_deps.calendar, m_deps.directory,
                             m_deps.defaults->boolean(AppSettings::Key::calendarAllCalendars), std::move(from),
                             std::move(to), std::move(account), std::move(token));
}

QCoro::Task<CalendarFetch> AppModel::defaultDayFetchIn(CalendarFetcher calendar, PeopleDirectory *directory, bool all,
                                                       QDateTime from, QDateTime to, std::optional<QString> account,
                                                       Async::CancelToken token)
{
    auto fetching = calendar(from, to, all, token);
    CalendarFetch fetch = co_await std::move(fetching);
    GoogleAccountLinks::applyTo(fetch.meetings, account);
    auto enriching = directory->enrich(std::move(fetch.meetings));
    // The list was moved into enrich and has to be put back. The other fields of the fetch stay
    // untouched, and loadDayIn relies on them to recognise a partial answer.
    fetch.meetings = co_await std::move(enriching);
    co_return fetch;
}
