/*
 * Makes, stores and shows one brief per day key. maybeGenerateMorningBrief decides whether today's
 * is due, generateBrief freezes the inputs in a BriefRun, and briefIn waits for the builder and
 * hands the result to storeBrief if the account, generation and day still hold. m_briefCheckedDay
 * marks today as decided, and m_briefRetryAfter holds back the next automatic attempt after a
 * failure. Cancelling raises m_briefGeneration, so a run that ends late neither stores its result
 * nor clears the marks of a newer run.
 */
#include "App/AppModel.h"

#include "App/StoredBriefs.h"
#include "Auth/GoogleAuth.h"
#include "Services/AI/MorningBriefSchedule.h"
#include "Support/AppSettings.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QRandomGenerator>

#include <algorithm>

// The daily brief: automatic once a day, on demand, stored and seen.

namespace {

void logBrief(Log::Level level, const QString &event, const Log::Fields &fields = {},
         const std::optional<QString> &message = std::nullopt)
{
    Log::shared().write(level, Log::Category::brief, event, message, fields);
}

bool hasSummary(const QMap<QString, DailyBrief> &briefs, const QString &key)
{
    // An entry without a summary, as a failed attempt can leave behind, counts as no brief.
    const auto it = briefs.constFind(key);
    return it != briefs.cend() && it->summary.has_value();
}


} // namespace

// ---- Reading ----

std::optional<DailyBrief> AppModel::dailyBrief() const
{
    return brief(m_deps.clock->now());
}

std::optional<DailyBrief> AppModel::brief(const QDateTime &date) const
{
    const auto it = m_briefsByDay.constFind(dayKey(date));
    if (it == m_briefsByDay.cend())
        return std::nullopt;
    return *it;
}

// ---- Stored briefs ----

void AppModel::loadStoredBrief()
{
    // Starting from the briefs in memory means that a missing or unreadable stored value leaves
    // them in place; a decoded value replaces them all.
    QMap<QString, DailyBrief> briefs = m_briefsByDay;
    if (const auto stored = m_deps.defaults->value(StoredBriefs::key)) {
        const QByteArray data = stored->toByteArray();
        try {
            briefs = StoredBriefs::decode(data);
        } catch (...) {
            // A damaged value is left as it is until the next save replaces it.
            logBrief(Log::Level::warning, QStringLiteral("stored.decode_failed"),
                Log::withError({{QStringLiteral("bytes"), qlonglong(data.size())}}, std::current_exception()));
        }
    }
    // A brief with a summary but no record of its material predates the
    // sources list and is made again rather than shown without them.
    for (auto it = briefs.begin(); it != briefs.end();) {
        if (it->summary && !it->sources)
            it = briefs.erase(it);
        else
            ++it;
    }
    setBriefsByDay(std::move(briefs));

    const QString today = dayKey(m_deps.clock->now());
    // A usable brief from an earlier launch settles today, so the automatic check does not make
    // another. The unseen mark comes back unless today was already recorded as seen.
    if (hasSummary(m_briefsByDay, today)) {
        m_briefCheckedDay = today;
        if (m_deps.defaults->string(StoredBriefs::seenDayKey) != today)
            setBriefUnseen(true);
    }
    if (m_briefUnseen) {
        QSet<QString> expanded = m_briefExpandedDays;
        expanded.insert(today);
        setBriefExpandedDays(expanded);
    }
}

void AppModel::dropBriefsOutsideWindow(const QDateTime &now)
{
    // The days the store keeps are the days the model keeps: a brief of a
    // day that has left the window is gone at the next launch anyway, and
    // keeping it would add a brief for every day the app runs.
    setBriefsByDay(StoredBriefs::window(m_briefsByDay, now, zone()));
    // Expanded marks are trimmed by the same window, or they would pile up for days whose briefs
    // are gone.
    QSet<QString> expanded;
    for (const QString &key : m_briefExpandedDays)
        if (StoredBriefs::inWindow(key, now, zone()))
            expanded.insert(key);
    setBriefExpandedDays(expanded);
}

void AppModel::persistBriefs()
{
    // The window is applied to the copy being saved; m_briefsByDay itself stays as it is.
    const auto kept = StoredBriefs::window(m_briefsByDay, m_deps.clock->now(), zone());
    m_deps.defaults->set(StoredBriefs::key, StoredBriefs::encode(kept));
}

// ---- Automatic brief ----

void AppModel::maybeGenerateMorningBrief(const QDateTime &now)
{
    const UserDefaults &defaults = *m_deps.defaults;
    if (!defaults.boolean(AppSettings::Key::briefEnabled) || !m_isGoogleSignedIn)
        return;
    const QString key = dayKey(now);
    if (m_briefGeneratingDays.contains(key))
        return;
    // At least one successful refresh today, so the day's meetings are known.
    if (!m_lastRefresh || *m_lastRefresh < startOfDay(now))
        return;
    // Set by a failed attempt for today; until it passes, further checks end here.
    if (m_briefRetryAfter && now < *m_briefRetryAfter)
        return;
    if (m_briefCheckedDay == key)
        return;
    // A check that comes too early returns before the day is marked, so later calls ask again.
    if (!MorningBriefSchedule::isDue(now, defaults.integer(AppSettings::Key::briefMinutesAfterMidnight), zone()))
        return;

    // Today is decided from here on; only a failed attempt clears the mark.
    m_briefCheckedDay = key;
    if (hasSummary(m_briefsByDay, key))
        return;
    // The day is already marked at this point, so a skipped empty day stays decided even if a
    // meeting is added later, as long as the mark stands.
    const bool anyAttended = std::any_of(m_meetings.begin(), m_meetings.end(), [](const Meeting &meeting) { return meeting.isAttended(); });
    if (!anyAttended && defaults.boolean(AppSettings::Key::briefSkipEmptyDays))
        return;
    // Only a brief that starts in the morning may notify.
    const bool notify = now.toTimeZone(zone()).time().hour() < briefNotifyBeforeHour;
    generateBrief(now, m_meetings, notify);
}

// ---- Making a brief ----

std::optional<Async::Shared<bool>> AppModel::generateBrief(const QDateTime &date, std::vector<Meeting> meetings,
                                                           bool notify)
{
    // Returns nothing if the run cannot start, also when this day is already being made, so one
    // day has at most one run under way.
    const QString key = dayKey(date);
    if (!m_isGoogleSignedIn || m_accountTransition || m_briefGeneratingDays.contains(key))
        return std::nullopt;
    // The set is copied, changed and handed to its setter, because the setter compares it with the
    // old value to decide whether to emit a signal. Changing the member in place would leave the
    // view uninformed.
    QSet<QString> generating = m_briefGeneratingDays;
    generating.insert(key);
    setBriefGeneratingDays(generating);
    QSet<QString> expanded = m_briefExpandedDays;
    expanded.insert(key);
    setBriefExpandedDays(expanded);

    // The run carries everything it needs by value, so later changes to the meetings, prep or
    // account cannot alter its input, and briefIn can compare the present state with the state at
    // the start.
    BriefRun run;
    run.key = key;
    run.date = date;
    run.startDay = dayKey(m_deps.clock->now());
    // Judged by the clock rather than by the caller's date; startDay is kept so that a midnight
    // during the run can be noticed.
    run.isToday = key == run.startDay;
    run.notify = notify;
    run.generation = m_briefGeneration;
    run.account = m_googleEmail;
    run.accountGeneration = m_accountGeneration;
    // Meetings without prep text get no entry. This loop has to come before the move below, which
    // empties the list.
    for (const auto &meeting : meetings)
        if (const auto text = prepText(meeting.id))
            run.prepTexts.insert(meeting.id, *text);
    run.meetings = std::move(meetings);

    // The same token goes to briefIn and into BriefTask, so cancelDailyBriefs reaches the running
    // work, and briefIn can recognise its own entry when it cleans up. The token passed to the
    // lambda is left aside.
    const Async::CancelToken token = m_lifetime.child();
    const QPointer<AppModel> self(this);
    const std::function<QCoro::Task<bool>(Async::CancelToken)> make = [self, token, run](Async::CancelToken) {
        return briefIn(self, token, run);
    };
    Async::Shared<bool> task = Async::Shared<bool>::start(make);
    // A builder that answered at once has already cleaned up after itself.
    if (!task.isFinished())
        m_dailyBriefTasks[key] = BriefTask{token, task};
    return task;
}

// Works through a QPointer because the model may be destroyed during the wait. The result says
// whether a brief was stored, which includes the one without a summary kept after a failure.
QCoro::Task<bool> AppModel::briefIn(QPointer<AppModel> self, Async::CancelToken token, BriefRun run)
{
    // True once the run no longer belongs to the present account or generation. It reads through
    // self, so self must be checked after a wait before this is called.
    const auto overtaken = [&self, &token, &run] {
        return token.isCancelled() || !self->m_isGoogleSignedIn || self->m_briefGeneration != run.generation ||
               self->m_googleEmail != run.account || !self->generationHolds(run.accountGeneration);
    };
    bool stored = false;
    if (!overtaken()) {
        // Holding the clock here keeps it usable across the wait without going through self.
        const std::shared_ptr<Async::Clock> clock = self->m_deps.clock;
        const QDateTime started = clock->now();
        // The builder's log entries and requests carry an id of their own.
        const QString op = QStringLiteral("brief-") + QString::number(QRandomGenerator::global()->generate(), 36);
        const Async::Context context(token, op);
        const Dependencies::BriefBuilder build = self->briefBuilder();
        auto building = build(run.date, run.meetings, run.prepTexts, context);
        const MorningBriefService::Generated generated = co_await std::move(building);
        if (!self)
            co_return false;

        // Asked a second time because sign-out, an account change or a cancel can happen while the
        // builder works.
        if (overtaken()) {
            logBrief(Log::Level::info, QStringLiteral("generate.discarded"),
                {{QStringLiteral("reason"), QStringLiteral("account_changed")}});
        } else if (run.isToday && self->dayKey(clock->now()) != run.startDay) {
            // Today's brief of a day that has ended: its meetings and the
            // marks it would set belong to the day before. A brief asked for
            // a named day is that day's whenever it arrives, and is stored.
            logBrief(Log::Level::info, QStringLiteral("generate.discarded"),
                {{QStringLiteral("reason"), QStringLiteral("day_changed")}});
            // Its card would stay open with nothing in it.
            if (!self->m_briefsByDay.contains(run.key)) {
                // For example, a run started at 23:58 and finished at 00:01 is dropped here, and
                // its card is closed unless that day has an earlier brief to show.
                QSet<QString> expanded = self->m_briefExpandedDays;
                expanded.remove(run.key);
                self->setBriefExpandedDays(expanded);
            }
        } else {
            const DailyBrief &brief = generated.brief;
            logBrief(Log::Level::info, generated.empty ? QStringLiteral("generate.empty") : QStringLiteral("generate.ok"),
                {{QStringLiteral("meetings"), qlonglong(run.meetings.size())},
                 {QStringLiteral("focus"), qlonglong(brief.focus.size())},
                 {QStringLiteral("sources"), brief.sources ? QVariant(qlonglong(brief.sources->size())) : QVariant()},
                 {QStringLiteral("ms"), started.msecsTo(clock->now())},
                 {QStringLiteral("notify"), run.notify},
                 {QStringLiteral("reason"),
                  generated.empty ? QVariant(MorningBriefService::rawValue(*generated.empty)) : QVariant()}});

            // With no reason set, both comparisons are false and the brief counts as made. Reasons
            // other than these two are also treated as a finished result: they are stored with
            // marks and not retried.
            const bool failed = generated.empty == MorningBriefService::EmptyReason::kavriFailed ||
                                generated.empty == MorningBriefService::EmptyReason::parseFailed;
            if (!failed) {
                self->storeBrief(run, brief, true);
                stored = true;
            } else {
                // Clearing the checked day reopens today for maybeGenerateMorningBrief, and the
                // retry time spaces the attempts. A failure for another day must leave these marks
                // alone, as they speak of today.
                if (run.isToday) {
                    self->m_briefCheckedDay.reset();
                    self->m_briefRetryAfter = clock->now().addSecs(briefRetrySeconds);
                }
                // A failed attempt never replaces a brief that has a summary.
                if (!hasSummary(self->m_briefsByDay, run.key)) {
                    // Storing the failed result gives the card something to show; passing false
                    // keeps it from being marked unseen or announced.
                    self->storeBrief(run, brief, false);
                    stored = true;
                }
            }
        }
    }
    // After a cancel the marks and tasks were already cleared, and a newer run may have set its
    // own for the same day, so a run of an older generation touches neither.
    if (self && self->m_briefGeneration == run.generation) {
        QSet<QString> generating = self->m_briefGeneratingDays;
        generating.remove(run.key);
        self->setBriefGeneratingDays(generating);
        const auto it = self->m_dailyBriefTasks.find(run.key);
        // The token comparison makes sure that the entry removed is this run's own.
        if (it != self->m_dailyBriefTasks.end() && it->second.token == token)
            self->m_dailyBriefTasks.erase(it);
    }
    co_return stored;
}

void AppModel::storeBrief(const BriefRun &run, const DailyBrief &brief, bool mark)
{
    // The brief is in memory before persistBriefs runs, since that saves from m_briefsByDay.
    QMap<QString, DailyBrief> briefs = m_briefsByDay;
    briefs.insert(run.key, brief);
    setBriefsByDay(std::move(briefs));
    indexBrief(brief, run.date);
    QSet<QString> expanded = m_briefExpandedDays;
    expanded.insert(run.key);
    setBriefExpandedDays(expanded);
    persistBriefs();
    // Briefs for other days, and failed ones, end here: stored and expanded, but with no dot or
    // notification.
    if (!mark || !run.isToday)
        return;
    m_briefCheckedDay = run.key;
    setBriefUnseen(true);
    // Without a systemQuiet function the system counts as not quiet.
    const bool quiet = m_deps.systemQuiet && m_deps.systemQuiet();
    if (run.notify && m_deps.defaults->boolean(AppSettings::Key::briefNotify) && !quiet)
        m_deps.alerts->postBriefNotification(brief);
}

AppModel::Dependencies::BriefBuilder AppModel::briefBuilder() const
{
    // A builder supplied with the dependencies replaces the default entirely.
    if (m_deps.briefBuilder)
        return m_deps.briefBuilder;
    // The default reads who the reader is, the Gmail permission and the
    // language-model client when the brief starts.
    PrepNoteReader::Sources sources;
    const std::shared_ptr<GoogleAccountSource> google = m_deps.google;
    PeopleDirectory *directory = m_deps.directory;
    UserDefaults *defaults = m_deps.defaults;
    // These are looked up when the reader calls them, while the permission and the client below
    // are fixed now. The directory and defaults are held as plain pointers and must outlive the
    // run.
    sources.currentEmail = [google] { return google->email(); };
    sources.person = [directory](std::optional<QString> email) { return directory->person(std::move(email)); };
    sources.slackAccountInfo = [defaults] { return defaults->value(PrepNoteReader::slackAccountInfoKey); };
    const bool gmailAllowed = google->scopes().contains(GoogleAuth::gmailScope);
    const std::optional<KavriClient> client = KavriClient::fromSettings(*defaults);
    MorningBriefService::Environment environment;
    environment.clock = m_deps.clock;
    environment.zone = zone();
    // Captures values and not the model, so the work can go on if the model is destroyed
    // meanwhile.
    return [sources, gmailAllowed, client, environment](QDateTime day, std::vector<Meeting> meetings,
                                                        MorningBriefService::PrepTexts prepTexts,
                                                        Async::Context context) {
        return defaultBriefIn(std::move(day), std::move(meetings), std::move(prepTexts), std::move(context), sources,
                              gmailAllowed, client, environment);
    };
}

QCoro::Task<MorningBriefService::Generated> AppModel::defaultBriefIn(
    QDateTime day, std::vector<Meeting> meetings, MorningBriefService::PrepTexts prepTexts, Async::Context context,
    PrepNoteReader::Sources sources, bool gmailAllowed, std::optional<KavriClient> client,
    MorningBriefService::Environment environment)
{
    // The reader is made for one meeting, so the first stands in for the day and a placeholder for
    // an empty day. It is a copy because the list is moved away below.
    const Meeting meeting = meetings.empty() ? Meeting::placeholder() : meetings.front();
    auto reading = PrepNoteReader::reader(meeting, std::move(sources));
    PrepNoteReader reader = co_await std::move(reading);
    auto generating = MorningBriefService::generateWithReason(std::move(meetings), std::move(day), std::move(prepTexts),
                                                              std::move(reader), gmailAllowed, std::move(client),
                                                              std::move(context), std::move(environment));
    co_return co_await std::move(generating);
}

// ---- The card and the dot ----

void AppModel::toggleBrief(const QDateTime &date, const std::vector<Meeting> &meetings)
{
    // An open card closes, and a closed one opens if its brief exists or is being made. Otherwise
    // a brief is requested, without a notification; generateBrief opens the card itself if it
    // starts.
    const QString key = dayKey(date);
    if (m_briefExpandedDays.contains(key)) {
        QSet<QString> expanded = m_briefExpandedDays;
        expanded.remove(key);
        setBriefExpandedDays(expanded);
    } else if (m_briefsByDay.contains(key) || m_briefGeneratingDays.contains(key)) {
        QSet<QString> expanded = m_briefExpandedDays;
        expanded.insert(key);
        setBriefExpandedDays(expanded);
    } else {
        generateBrief(date, meetings, false);
    }
    // Closing today's card marks the brief as seen too. With no brief yet, markBriefSeen does
    // nothing, so one that arrives later still shows as unseen.
    if (key == dayKey(m_deps.clock->now()))
        markBriefSeen();
}

void AppModel::markBriefSeen()
{
    if (!m_briefUnseen || !dailyBrief())
        return;
    setBriefUnseen(false);
    // Saved so that the next launch today does not raise the dot again.
    m_deps.defaults->set(StoredBriefs::seenDayKey, dayKey(m_deps.clock->now()));
}

void AppModel::updateBriefUnseen(const QDateTime &now)
{
    const QString today = dayKey(now);
    // Worked out afresh from the given day: after midnight the dot goes out until the new day has
    // a summary of its own.
    setBriefUnseen(hasSummary(m_briefsByDay, today) && m_deps.defaults->string(StoredBriefs::seenDayKey) != today);
}

// ---- Cancelling and forgetting ----

void AppModel::cancelDailyBriefs()
{
    // Raised before the tokens are cancelled, so that a run waking up because of the cancel
    // already finds itself overtaken and leaves the state cleared below alone.
    ++m_briefGeneration;
    for (auto &[key, running] : m_dailyBriefTasks)
        running.token.cancel();
    m_dailyBriefTasks.clear();
    setBriefGeneratingDays({});
    m_briefRetryAfter.reset();
}

void AppModel::forgetBriefs()
{
    // Running work is not stopped here; unless it is cancelled or overtaken by an account change,
    // it would store its brief again afterwards.
    setBriefsByDay({});
    setBriefExpandedDays({});
    m_briefCheckedDay.reset();
    setBriefUnseen(false);
    m_deps.defaults->remove(StoredBriefs::key);
    m_deps.defaults->remove(StoredBriefs::seenDayKey);
}

// ---- Setters ----

void AppModel::setBriefsByDay(QMap<QString, DailyBrief> value)
{
    // The equality check keeps callers free to set the same value repeatedly without causing a
    // signal; the other setters here do the same.
    if (m_briefsByDay == value)
        return;
    m_briefsByDay = std::move(value);
    emit briefsByDayChanged();
}

void AppModel::setBriefUnseen(bool value)
{
    if (m_briefUnseen == value)
        return;
    m_briefUnseen = value;
    emit briefUnseenChanged();
}

void AppModel::setBriefGeneratingDays(const QSet<QString> &value)
{
    if (m_briefGeneratingDays == value)
        return;
    m_briefGeneratingDays = value;
    emit briefGeneratingDaysChanged();
}

void AppModel::setBriefExpandedDays(const QSet<QString> &value)
{
    if (m_briefExpandedDays == value)
        return;
    m_briefExpandedDays = value;
    emit briefExpandedDaysChanged();
}
