// The two loops of the model: the tick, woken when something it does is due,
// and the refresh of today's meetings, with the network's return and a
// settings change.

#include "App/AppModel.h"

#include "Auth/AuthError.h"
#include "Models/GoogleAccountLinks.h"
#include "Platform/FreedMemory.h"
#include "Services/AI/MorningBriefSchedule.h"
#include "Support/AppSettings.h"
#include "Support/HTTP.h"
#include "Support/Log.h"
#include "Support/URLError.h"
#include "Support/UserDefaults.h"

namespace {

void logRefresh(Log::Level level, Log::Category category, const QString &event, const Log::Fields &fields = {},
         const std::optional<QString> &message = std::nullopt)
{
    Log::shared().write(level, category, event, message, fields);
}

} // namespace

// ---- Tick ----

void AppModel::tick()
{
    const QDateTime tickTime = m_deps.clock->now();
    m_lastTick = tickTime;
    retryWipeIfDue(tickTime);
    // While the account changes, nothing of either account is checked, made
    // or started; the first tick after the transition catches up.
    if (m_accountTransition) {
        scheduleTick();
        return;
    }
    retryNoteWriteIfDue(tickTime);
    const QDateTime day = startOfDay(tickTime);
    const QDate date = tickTime.toTimeZone(zone()).date();
    if (date == m_currentDate && day != m_currentDay) {
        // The zone changed and the date did not: the same day starts at
        // another instant, and what belongs to it stays.
        m_currentDay = day;
    } else if (date != m_currentDate) {
        m_currentDate = date;
        m_currentDay = day;
        m_autoPrepAttempted.clear();
        resetPrepRetries(tickTime);
        updateBriefUnseen(tickTime);
        dropBriefsOutsideWindow(tickTime);
        m_dayCache.clear();
        showDay(0, false);
        requestRefresh();
    }

    m_deps.alerts->check(m_agenda.todayAndLookAhead(), tickTime);

    maybeGenerateMorningBrief(tickTime);

    // The views' clock moves once per minute boundary, not on every tick.
    if (tickTime.toSecsSinceEpoch() / 60 != m_now.toSecsSinceEpoch() / 60)
        setNow(tickTime);

    autoPrepIfNeeded(tickTime);
    scheduleTick();
}

QDateTime AppModel::nextTickDue(const QDateTime &now) const
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // The views' clock moves at every minute boundary: the tick never sleeps past the next one.
    qint64 next = (now.toSecsSinceEpoch() / 60 + 1) * 60 * 1000;
    // Something due by now: at once, unless a tick has just left it waiting
    // (an alert held back while the screen is locked): then a few seconds
    // after that tick, as often as a fixed tick would look.
    const qint64 overdue = m_lastTick.isValid()
                               ? std::max(nowMs, m_lastTick.toMSecsSinceEpoch() + qint64(tickSeconds) * 1000)
                               : nowMs;
    const auto consider = [&next, nowMs, overdue](const std::optional<QDateTime> &at) {
        if (!at || !at->isValid())
            return;
        const qint64 ms = at->toMSecsSinceEpoch();
        next = std::min(next, ms > nowMs ? ms : overdue);
    };

    consider(m_wipeRetryAt);
    // During an account change the tick does nothing but wait for its end.
    if (m_accountTransition)
        return QDateTime::fromMSecsSinceEpoch(std::min(next, overdue), Qt::UTC);
    consider(m_noteWriteRetryAt);
    // A new day.
    consider(addDays(m_currentDay, 1));

    const std::vector<Meeting> meetings = m_agenda.todayAndLookAhead();
    consider(m_deps.alerts->nextCheck(meetings, now));

    // Today's daily brief at its time, or after a failure's wait. One already
    // due (switched on after its time, its wait cut short by the network's
    // return) starts at once; one waiting for today's first refresh is
    // started by the tick that ends it.
    const UserDefaults &defaults = *m_deps.defaults;
    if (m_isGoogleSignedIn && defaults.boolean(AppSettings::Key::briefEnabled)) {
        const QString today = dayKey(now);
        if (m_briefCheckedDay != today && !m_briefGeneratingDays.contains(today)) {
            const QDateTime due =
                MorningBriefSchedule::dueTime(now, defaults.integer(AppSettings::Key::briefMinutesAfterMidnight), zone());
            if (due > now)
                consider(due);
            else if (m_briefRetryAfter && *m_briefRetryAfter > now)
                consider(m_briefRetryAfter);
            else if (m_lastRefresh && *m_lastRefresh >= startOfDay(now))
                consider(due);
        }
    }

    // Automatic prep notes: a meeting entering its window, or inside it and
    // not yet started (the AI service has just become available); a booked retry.
    if (m_hasKavriKey && m_isGoogleSignedIn) {
        for (const Meeting &meeting : meetings) {
            if (meeting.isAllDay || m_prep.contains(meeting.id) || m_autoPrepAttempted.contains(meeting.alertKey()))
                continue;
            if (meeting.start <= now)
                continue;
            consider(meeting.start.addSecs(-autoPrepWindowSeconds));
        }
        for (const auto &[key, at] : m_autoPrepRetries.due)
            consider(at);
    }
    return QDateTime::fromMSecsSinceEpoch(next, Qt::UTC);
}

void AppModel::scheduleTick()
{
    if (!m_started)
        return;
    const QDateTime now = m_deps.clock->now();
    const QDateTime due = nextTickDue(now);
    // A wake armed for that time or earlier stays: the tick it brings plans the next one.
    if (m_tickWakeAt.isValid() && m_tickWakeAt <= due && m_tickWakeAt >= now)
        return;
    m_tickWake.cancel();
    m_tickWake = m_lifetime.child();
    m_tickWakeAt = due;
    Async::startVoid(tickAfter(QPointer<AppModel>(this), m_deps.clock,
                               std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(due))), m_tickWake));
}

void AppModel::scheduleTickLater()
{
    if (m_tickPlanQueued || !m_started)
        return;
    m_tickPlanQueued = true;
    later([](AppModel &model) {
        model.m_tickPlanQueued = false;
        model.scheduleTick();
    });
}

QCoro::Task<void> AppModel::tickAfter(QPointer<AppModel> self, std::shared_ptr<Async::Clock> clock,
                                      std::chrono::milliseconds wait, Async::CancelToken token)
{
    try {
        co_await clock->sleep(wait, token);
    } catch (const CancellationError &) {
        co_return; // re-armed for another time, or the model went
    }
    if (!self || token.isCancelled())
        co_return;
    self->m_tickWakeAt = QDateTime();
    self->tick();
}

void AppModel::timeZoneChanged()
{
    m_zone = m_deps.timeZone();
    tick();
    requestRefresh();
}

// ---- Refresh ----

QCoro::Task<void> AppModel::refresh()
{
    return refreshIn(QPointer<AppModel>(this));
}

QCoro::Task<void> AppModel::refreshIn(QPointer<AppModel> self)
{
    if (!self || !self->m_isGoogleSignedIn || self->m_accountTransition)
        co_return;
    if (self->m_isRefreshing) {
        self->m_needsRefresh = true;
        co_return;
    }
    self->setIsRefreshing(true);

    const QDateTime started = self->m_deps.clock->now();
    const QDateTime dayStart = self->startOfDay(started);
    const QDateTime dayEnd = self->addDays(dayStart, 1);
    const QDateTime fetchEnd = dayEnd.addSecs(lookAheadSeconds);
    const std::optional<QString> account = self->m_googleEmail;
    const quint64 generation = self->m_accountGeneration;
    const bool allCalendars = self->m_deps.defaults->boolean(AppSettings::Key::calendarAllCalendars);
    const CalendarFetcher calendar = self->m_deps.calendar;
    PeopleDirectory *directory = self->m_deps.directory;
    const Async::CancelToken token = self->m_lifetime.child();
    self->m_refreshTask = token;
    // The account as it was when the refresh started; the result is dropped
    // when it differs at the end of the fetch, also when the same address
    // signed out and in again meanwhile (another generation).
    const auto accountChanged = [&self, &account, generation] {
        return !self->m_isGoogleSignedIn || self->m_googleEmail != account || !self->generationHolds(generation);
    };
    // The day as it was when the refresh started: meetings fetched for a day
    // that has ended are never published as the new day's.
    const auto dayChanged = [&self, &dayStart] { return self->startOfDay(self->m_deps.clock->now()) != dayStart; };
    const auto discard = [&self](const QString &reason) {
        logRefresh(Log::Level::info, Log::Category::calendar, QStringLiteral("refresh.discarded"),
            {{QStringLiteral("reason"), reason}});
        // The new day's meetings are fetched by a refresh of its own.
        if (reason == QLatin1String("day_changed"))
            self->m_needsRefresh = true;
        self->finishRefresh();
    };

    // The user watches the spinner: a server that takes in the request and
    // never answers is given up on after a wait a person puts up with, and
    // reported as a timeout (the server's silence), whatever each request's
    // own limits would still allow.
    CalendarFetch fetch;
    std::exception_ptr error;
    const Async::CancelToken fetchToken = token.child();
    Async::Deadline deadline(self->m_deps.clock, std::chrono::seconds(refreshWaitSeconds), fetchToken);
    try {
        auto fetching = calendar(dayStart, fetchEnd, allCalendars, fetchToken);
        fetch = co_await std::move(fetching);
    } catch (...) {
        error = std::current_exception();
    }
    deadline.end();
    if (error && deadline.expired() && !token.isCancelled())
        error = std::make_exception_ptr(URLError(URLError::timedOut));
    if (!self)
        co_return;
    if (error) {
        // A failure that arrives for an account that is no longer signed in
        // says nothing about the current one.
        if (accountChanged())
            co_return discard(QStringLiteral("account_changed"));
        self->refreshFailed(error);
        self->finishRefresh();
        co_return;
    }

    GoogleAccountLinks::applyTo(fetch.meetings, account);
    auto enriching = directory->enrich(std::move(fetch.meetings));
    fetch.meetings = co_await std::move(enriching);
    if (!self)
        co_return;

    // The user's own directory entry, looked up while absent. Looked up before
    // the account check, so that everything after it is published together.
    std::optional<PeopleDirectory::Person> profile = self->m_googleProfile;
    const bool lookUpProfile = !profile.has_value();
    if (lookUpProfile) {
        auto lookingUp = directory->person(account);
        profile = co_await std::move(lookingUp);
        if (!self)
            co_return;
    }

    const bool partial = !fetch.failedCalendars.isEmpty() || fetch.listFailed;
    std::vector<Meeting> combined;
    if (partial) {
        std::vector<Meeting> known = self->m_allMeetings;
        known.insert(known.end(), self->m_allSoonAfterMidnight.begin(), self->m_allSoonAfterMidnight.end());
        combined = fetch.merged(known, dayStart, fetchEnd);
    } else {
        combined = std::move(fetch.meetings);
    }
    Split split = splitLookAhead(combined, dayEnd);
    if (partial)
        logRefresh(Log::Level::warning, Log::Category::calendar, QStringLiteral("refresh.partial"),
            {{QStringLiteral("failed"), qlonglong(fetch.failedCalendars.size())},
             {QStringLiteral("list_failed"), fetch.listFailed}});

    if (accountChanged())
        co_return discard(QStringLiteral("account_changed"));
    if (dayChanged())
        co_return discard(QStringLiteral("day_changed"));

    self->m_allMeetings = std::move(split.today);
    self->setLookAhead(std::move(split.ahead));
    self->index(self->m_allMeetings, std::make_pair(dayStart, dayEnd));
    if (lookUpProfile)
        self->setGoogleProfile(profile);
    self->reconcilePrep(self->m_allMeetings);
    auto shown = self->filtered(self->m_allMeetings);
    if (shown != self->m_meetings)
        self->setMeetings(std::move(shown));
    const QDateTime finished = self->m_deps.clock->now();
    self->setLastRefresh(finished);
    self->m_refreshFailedOffline = false;
    self->storeSchedule(dayStart);
    self->setErrorMessage(fetch.staleNotice());
    logRefresh(Log::Level::info, Log::Category::calendar, QStringLiteral("refresh.ok"),
        {{QStringLiteral("meetings"), qlonglong(self->m_allMeetings.size())},
         {QStringLiteral("shown"), qlonglong(self->m_meetings.size())},
         {QStringLiteral("ms"), started.msecsTo(finished)}});
    self->setNow(self->m_deps.clock->now());

    auto loading = self->loadCachedPrepNotes(std::nullopt);
    co_await std::move(loading);
    if (!self)
        co_return;
    if (self->generationHolds(generation))
        self->tick();
    self->finishRefresh();
}

void AppModel::refreshFailed(const std::exception_ptr &error)
{
    if (AuthError::is(error, AuthError::Kind::reauthRequired)) {
        logRefresh(Log::Level::warning, Log::Category::auth, QStringLiteral("google.reauth_required"));
        stopPrepTasks();
        if (m_isGoogleSignedIn) {
            m_isGoogleSignedIn = false;
            emit isGoogleSignedInChanged();
        }
        m_allMeetings.clear();
        setLookAhead({});
        reconcilePrep({});
        if (!m_meetings.empty())
            setMeetings({});
        setErrorMessage(Log::message(error));
        return;
    }

    const bool offline = HTTP::isOffline(error);
    Log::Fields fields = Log::withError({{QStringLiteral("offline"), offline}}, error);
    const bool noNetwork = Log::isNoNetwork(error);
    if (noNetwork)
        fields.insert(QStringLiteral("offline"), true);
    logRefresh(noNetwork ? Log::Level::warning : Log::Level::error, Log::Category::calendar, QStringLiteral("refresh.failed"),
        fields, Log::message(error));
    m_refreshFailedOffline = offline;
    setErrorMessage(offline ? tr("Offline. Showing the last known schedule.") : Log::message(error));
}

void AppModel::finishRefresh()
{
    m_refreshTask.reset();
    setIsRefreshing(false);
    // A quiet moment: what the refresh freed goes back to the system.
    m_freedMemory->releaseIfDue();
    if (m_needsRefresh) {
        m_needsRefresh = false;
        requestRefresh();
    }
}

void AppModel::cancelRefreshFetch()
{
    // The fetch of an account that leaves: the next account's refresh, which
    // waits for a running one, need not wait for its answer too.
    if (m_refreshTask)
        m_refreshTask->cancel();
}

// ---- Network and settings ----

void AppModel::networkRestored(const QDateTime &now)
{
    const bool refreshNow =
        m_refreshFailedOffline || (m_lastRefresh && m_lastRefresh->secsTo(now) >= networkRefreshAfterSeconds);
    logRefresh(Log::Level::info, Log::Category::app, QStringLiteral("network.restored"),
        {{QStringLiteral("refresh"), refreshNow}, {QStringLiteral("failed_offline"), m_refreshFailedOffline}});
    bringPrepRetriesForward(now);
    m_briefRetryAfter.reset();
    m_deps.updater->retryOffline(QStringLiteral("network"));
    if (refreshNow)
        requestRefresh();
    // The retries brought forward and a failed brief's wait ended are due now.
    scheduleTick();
}

void AppModel::settingWritten(const QString &key)
{
    if (key == AppSettings::Key::calendarSkipDeclined)
        settingsChanged();
    else if (key == AppSettings::Key::calendarAllCalendars)
        requestRefresh();
}

void AppModel::settingsChanged()
{
    reconcilePrep(m_allMeetings);
    auto shown = filtered(m_allMeetings);
    if (shown != m_meetings)
        setMeetings(std::move(shown));
    setSoonAfterMidnight(filtered(m_allSoonAfterMidnight));
    const auto cached = m_dayCache.find(displayedDay());
    if (cached != m_dayCache.end())
        setDayMeetings(filtered(cached->second.meetings));
    setNow(m_deps.clock->now());
}
