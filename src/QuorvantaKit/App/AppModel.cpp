#include "App/AppModel.h"

#include "App/AutostartLoginItem.h"
#include "App/RunningAppLocation.h"
#include "App/UpdaterConnection.h"
#include "Distribution/Updater.h"
#include "Platform/FreedMemory.h"

#include "App/AppActions.h"
#include "Platform/SystemTimeZone.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Google/CalendarService.h"
#include "Support/AppInfo.h"
#include "Support/AppSettings.h"
#include "Support/DayKey.h"
#include "Support/KeychainError.h"
#include "Support/Log.h"
#include "Support/NetworkWatcher.h"
#include "Support/UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

namespace {

void logApp(Log::Level level, Log::Category category, const QString &event, const Log::Fields &fields = {},
         const std::optional<QString> &message = std::nullopt)
{
    Log::shared().write(level, category, event, message, fields);
}

// The calendar of the signed-in account at Google's address.
QCoro::Task<CalendarFetch> googleCalendarFetch(QDateTime from, QDateTime to, bool allCalendars, Async::CancelToken token)
{
    return CalendarService::forSignedInUser().fetch(std::move(from), std::move(to), allCalendars,
                                                    Async::Context(std::move(token)));
}

} // namespace

// ---- Construction ----

namespace {
AppModel *sharedModel = nullptr;
} // namespace

AppModel &AppModel::shared()
{
    if (!sharedModel)
        sharedModel = new AppModel(standard());
    return *sharedModel;
}

void AppModel::setShared(AppModel *model) { sharedModel = model; }

AppModel::Dependencies AppModel::standard()
{
    Dependencies deps;
    // Only the running app reaches the updater, the login item and where it
    // was started from; a model given fewer dependencies (a test's) has
    // inactive ones in their place.
    deps.updater = std::make_shared<UpdaterConnection>(Updater::shared(), nullptr);
    deps.loginItem = std::make_shared<AutostartLoginItem>();
    deps.appLocation = std::make_shared<RunningAppLocation>();
    fillEmpty(deps);
    return deps;
}

void AppModel::fillEmpty(Dependencies &d)
{
    if (!d.clock)
        d.clock = Async::Clock::system();
    if (!d.timeZone)
        d.timeZone = &SystemTimeZone::current;
    if (!d.defaults)
        d.defaults = &UserDefaults::shared();
    if (!d.keychain)
        d.keychain = Keychain::system();
    if (d.supportDirectory.isEmpty())
        d.supportDirectory = AppInfo::supportDirectory();
    if (!d.google)
        d.google = GoogleAccountSource::system();
    if (!d.calendar)
        d.calendar = &googleCalendarFetch;
    if (!d.directory)
        d.directory = &PeopleDirectory::shared();
    // The alerts and the desktop's quiet state sit above the model: the
    // process entry hands them in (inactive and "never quiet" until then).
    if (!d.alerts)
        d.alerts = AlertCoordinating::inactive();
    if (!d.searchIndex)
        d.searchIndex = SearchIndex::shared();
    if (!d.prepNotes)
        d.prepNotes = &PrepNoteService::shared();
    if (!d.slack)
        d.slack = SlackConnecting::system();
    if (!d.ai)
        d.ai = AISessions::system(*d.defaults);
    if (!d.errorReporting)
        d.errorReporting = ErrorReportingUser::system();
    if (!d.updater)
        d.updater = UpdateRetrying::inactive();
    if (!d.loginItem)
        d.loginItem = LoginItemDefaulting::inactive();
    if (!d.appLocation)
        d.appLocation = AppLocating::inactive();
    if (!d.timers)
        d.timers = RepeatingTimers::system();
    if (!d.wake)
        d.wake = makeSystemSleepWakeSource();
    if (!d.dayChange)
        d.dayChange = makeSystemDayChangeSource();
    if (!d.clockChange)
        d.clockChange = makeSystemClockChangeSource();
    if (!d.timeZoneChange)
        d.timeZoneChange = makeSystemTimeZoneChangeSource();
    if (!d.network)
        d.network = std::make_shared<NetworkWatcher>();
}

AppModel::AppModel(Dependencies deps) : m_deps(std::move(deps))
{
    // Only what a caller left empty takes the app's own; nothing is started here.
    fillEmpty(m_deps);
    auto &d = m_deps;
    m_freedMemory = std::make_unique<FreedMemory>(d.clock);
    if (!d.dayFetcher) {
        d.dayFetcher = [this](QDateTime from, QDateTime to, std::optional<QString> account, Async::CancelToken token) {
            return defaultDayFetch(std::move(from), std::move(to), std::move(account), std::move(token));
        };
    }

    m_zone = d.timeZone();
    m_now = d.clock->now();
    m_currentDay = startOfDay(m_now);
    m_currentDate = m_now.toTimeZone(m_zone).date();

    // The generation goes on from the one the index holds, so that a write of
    // an earlier model over the same index never passes as this one's.
    m_accountGeneration = d.searchIndex->generation();
    m_generationCell->store(m_accountGeneration);
    // Prep notes are tagged with the model's account and generation, not the
    // sign-in's: a new credential is not the model's account until the model
    // has moved to it.
    const QPointer<AppModel> self(this);
    d.prepNotes->setAccountSource([self]() -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return self->accountTag();
    });
    // The meeting's day of a stored note is cut in the model's zone, which
    // follows a change of the machine's zone.
    d.prepNotes->setZoneSource([self, fallback = m_zone] { return self ? self->zone() : fallback; });

    // The agenda follows every field it is made of. These connections come
    // before any reader's, so whoever hears one of these signals finds the
    // agenda already up to date.
    for (auto changed : {&AppModel::meetingsChanged, &AppModel::dayMeetingsChanged, &AppModel::dayOffsetChanged,
                         &AppModel::hasKavriKeyChanged, &AppModel::prepChanged, &AppModel::personBriefsChanged,
                         &AppModel::travelWarningsChanged, &AppModel::noteEditsChanged})
        connect(this, changed, this, &AppModel::publishAgenda);
    // Every other field has a signal of its own: the clock's change copies no list.
    connect(this, &AppModel::nowChanged, this, &AppModel::publishNow);
    m_agenda = makeAgenda();

    // A setting that decides which meetings there are takes effect however it
    // is written: the declined filter is applied anew to what is loaded, the
    // choice of calendars fetches again.
    connect(d.defaults, &UserDefaults::changed, this, &AppModel::settingWritten);
}

AgendaSnapshot AppModel::makeAgenda() const
{
    AgendaSnapshot agenda;
    agenda.now = m_now;
    agenda.dayOffset = m_dayOffset;
    agenda.hasKavriKey = m_hasKavriKey;
    agenda.today = m_meetings;
    agenda.lookAhead = m_soonAfterMidnight;
    if (m_dayOffset != 0)
        agenda.otherDay = m_dayMeetings;
    for (const auto *list : {&agenda.today, &agenda.lookAhead, &agenda.otherDay}) {
        for (const Meeting &meeting : *list) {
            MeetingDetails details;
            if (const auto it = m_prep.constFind(meeting.id); it != m_prep.cend())
                details.prep = *it;
            if (const auto it = m_noteEdits.constFind(meeting.id); it != m_noteEdits.cend())
                details.noteEdit = *it;
            if (const auto it = m_personBriefs.constFind(meeting.id); it != m_personBriefs.cend())
                details.people = *it;
            if (const auto it = m_travelWarnings.constFind(meeting.id); it != m_travelWarnings.cend())
                details.travel = *it;
            if (!(details == MeetingDetails()))
                agenda.details.insert_or_assign(meeting.id, std::move(details));
        }
    }
    return agenda;
}

void AppModel::publishNow()
{
    if (m_agenda.now == m_now)
        return;
    m_agenda.now = m_now;
    emit agendaChanged();
}

void AppModel::publishAgenda()
{
    AgendaSnapshot next = makeAgenda();
    if (next == m_agenda)
        return;
    m_agenda = std::move(next);
    emit agendaChanged();
}

AppModel::~AppModel()
{
    // Running loads end with a cancellation and change nothing.
    m_lifetime.cancel();
    // The note edits being written reach the disk, and their writes never
    // report to a model that has gone.
    if (m_noteWrites)
        waitForFileWrites();
    if (m_noteJournal >= 0)
        ::close(m_noteJournal);
}

// ---- Start-up ----

void AppModel::start()
{
    // Every call: the handler of Slack's token-invalid reports (replacing an earlier one).
    {
        QPointer<AppModel> self(this);
        m_deps.slack->setTokenInvalidHandler([self](std::optional<QString> code, QString tokenRef) {
            if (self)
                self->slackTokenInvalid(code, tokenRef);
        });
    }
    if (m_started)
        return;
    m_started = true;

    AppSettings::registerDefaults(*m_deps.defaults);

    if (m_deps.appLocation->isApplication() && !Log::isRunningTests())
        m_deps.loginItem->applyDefaultOnce();

    const auto location = m_deps.appLocation->location();
    if (AppLocating::needsMove(location))
        logApp(Log::Level::notice, Log::Category::app, QStringLiteral("move.offered"),
            {{QStringLiteral("location"), AppLocating::rawValue(location)}});

    // The keyring is read off the main thread (a locked keyring may ask the
    // user to unlock it); its findings are applied when they arrive.
    Async::startVoid(keychainStartup(QPointer<AppModel>(this), *m_deps.keychain));

    refreshAIAvailability();

    {
        QPointer<AppModel> self(this);
        m_deps.alerts->setPrepText([self](const QString &meetingID) -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            return self->prepText(meetingID);
        });
        m_deps.alerts->setOpenNote([self](const QString &meetingID) {
            logApp(Log::Level::info, Log::Category::alerts, QStringLiteral("alarm.open_note"),
                {{QStringLiteral("meeting"), Log::ref(meetingID)}});
            if (self)
                self->openNoteFromAlert(meetingID);
            AppActions::call(AppActions::openPopover);
        });
    }
    m_deps.alerts->setUp();

    // A settings file that could not be read was moved aside and the settings
    // started afresh: the user hears of it once, also of one that turns
    // unreadable while the app runs.
    postSettingsDamage(false);
    if (!m_settingsDamageWatched) {
        m_settingsDamageWatched = true;
        connect(m_deps.defaults, &UserDefaults::damaged, this, [this] { postSettingsDamage(true); });
    }

    const auto tolerance = [](int seconds) {
        return std::min(std::chrono::milliseconds(seconds * 100), std::chrono::milliseconds(2000));
    };
    // Timers and system events never call the model directly: each queues a
    // main-thread task, ordered after whatever runs now.
    const QPointer<AppModel> self(this);
    const auto refreshAction = [self] {
        if (self)
            self->requestRefresh();
    };
    m_deps.timers->add(std::chrono::seconds(refreshSeconds), tolerance(refreshSeconds), refreshAction);

    // The tick wakes when something it does is due (scheduleTick). After a
    // wake from sleep, a clock change or a day change the time has moved
    // under the armed wake: the tick looks at once, and refreshes.
    const auto tickAndRefresh = [self] {
        if (!self)
            return;
        self->later([](AppModel &model) { model.tick(); });
        self->requestRefresh();
    };
    m_deps.wake->start(tickAndRefresh);
    m_deps.dayChange->start(tickAndRefresh);
    m_deps.clockChange->start(tickAndRefresh);
    m_deps.timeZoneChange->start([self] {
        if (self)
            self->later([](AppModel &model) { model.timeZoneChanged(); });
    });
    // What decides when the tick is due next: the meetings, their prep
    // states, the sign-in, the AI server, the daily briefs, the settings
    // (the alert lead, the brief's time), unsaved notes; a snooze of an alert.
    for (const auto signal : {&AppModel::agendaChanged, &AppModel::isGoogleSignedInChanged, &AppModel::hasKavriKeyChanged,
                              &AppModel::briefsByDayChanged, &AppModel::briefGeneratingDaysChanged,
                              &AppModel::lastRefreshChanged, &AppModel::unsavedNotesChanged})
        connect(this, signal, this, &AppModel::scheduleTickLater);
    connect(m_deps.defaults, &UserDefaults::changed, this, &AppModel::scheduleTickLater);
    m_deps.alerts->setScheduleChanged([self] {
        if (self)
            self->scheduleTickLater();
    });
    scheduleTick();

    m_deps.network->start([self] {
        if (self)
            self->networkRestored(self->m_deps.clock->now());
    });

    // Edits being written reach the disk at quit; those the disk refused are
    // written once more, else kept beside notes.json.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppModel::saveNotesAtQuit, Qt::UniqueConnection);

    // The account's own data waits for the credential: a wipe that an earlier
    // run left undone is finished before any of it is read. Sign-ins wait
    // behind this step in the account queue.
    enqueueAccountStep([](QPointer<AppModel> self) { return credentialStartup(self); });
}

void AppModel::loadAccountData()
{
    loadNoteEdits();
    const QDateTime cutoff = m_deps.clock->now().addSecs(-searchRetentionSeconds);
    Async::startVoid(indexStartup(QPointer<AppModel>(this), m_deps.searchIndex, cutoff));
    loadStoredBrief();
}

void AppModel::later(std::function<void(AppModel &)> action)
{
    QPointer<AppModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, action = std::move(action)] {
            if (self)
                action(*self);
        },
        Qt::QueuedConnection);
}

void AppModel::requestRefresh()
{
    later([](AppModel &model) { Async::startVoid(model.refresh()); });
}

void AppModel::openNoteFromAlert(const QString &meetingID)
{
    showDay(0, false);
    setRequestedNoteID(meetingID);
}

QCoro::Task<void> AppModel::keychainStartup(QPointer<AppModel> self, Keychain keychain)
{
    struct Found {
        bool legacyKey = false;
        bool slackToken = false;
        QString slackTokenRef;
    };
    // The legacy own language-model key is removed; the Slack token only tells
    // whether Slack is connected, and which token a report of a dead one must
    // name to count. Neither value leaves this function, only the token's log
    // reference. The keyring is read on its own worker thread (a locked one may prompt).
    Found found;
    const quint64 slackGeneration = self->m_slackTokenGeneration;
    const QString legacyKey = legacyKavriKey;
    const std::optional<QByteArray> legacy = co_await keychain.read(legacyKey);
    found.legacyKey = legacy.has_value();
    if (found.legacyKey) {
        const std::optional<QByteArray> none;
        try {
            co_await keychain.write(none, legacyKey);
        } catch (const KeychainError &) {
            // Logged by the keyring layer; tried again at the next start.
        }
    }
    const QString slackKey = slackTokenKey;
    const std::optional<QByteArray> slack = co_await keychain.read(slackKey);
    found.slackToken = slack.has_value();
    if (slack)
        found.slackTokenRef = Log::ref(QString::fromUtf8(*slack));
    if (!self)
        co_return;
    if (found.legacyKey) {
        self->m_deps.defaults->remove(legacyKavriBaseURL);
        logApp(Log::Level::notice, Log::Category::kavri, QStringLiteral("own_key.removed"));
    }
    if (found.slackToken) {
        const auto label = self->m_deps.defaults->string(slackAccountLabelKey);
        std::optional<SlackAccountInfo> info;
        if (const auto data = self->m_deps.defaults->value(slackAccountInfoKey))
            info = SlackConnecting::decodeInfo(data->toByteArray());
        // A connection made or removed while the keyring was read knows better.
        if (self->m_slackTokenGeneration == slackGeneration) {
            self->m_slackTokenRef = found.slackTokenRef;
            self->setSlackState(label.value_or(tr("Connected")), info);
        }
    }
}

QCoro::Task<void> AppModel::indexStartup(QPointer<AppModel> self, std::shared_ptr<SearchIndex> index, QDateTime cutoff)
{
    // An index that cannot be opened prunes nothing (and logs why).
    co_await index->prune(std::move(cutoff));
    if (!self)
        co_return;
    self->indexNotes(self->m_noteEdits.keys());
}

QCoro::Task<void> AppModel::credentialStartup(QPointer<AppModel> self)
{
    const auto source = self->m_deps.google;
    co_await source->load();
    if (!self)
        co_return;
    auto &google = *source;
    const bool signedIn = google.isSignedIn();
    const auto email = signedIn ? google.email() : std::nullopt;
    UserDefaults *defaults = self->m_deps.defaults;

    // The data on disk belongs to the account of "account.lastRef". A wipe
    // recorded as pending, or a credential of another account (the process
    // ended after the sign-in stored it, before the wipe was done), means it
    // must go before anything of it is read, indexed or shown.
    const std::optional<QString> last =
        defaults->hasStoredValue(accountLastRefKey) ? defaults->string(accountLastRefKey) : std::nullopt;
    const std::optional<QString> ref = email ? std::optional<QString>(Log::ref(email->toLower())) : std::nullopt;
    const auto pending = self->pendingWipe();
    if (pending || (signedIn && last && last != ref)) {
        logApp(Log::Level::notice, Log::Category::auth, QStringLiteral("account.wipe_resumed"),
            {{QStringLiteral("reason"), pending ? QStringLiteral("pending") : QStringLiteral("account_changed")}});
        const bool done = co_await finishPendingWipe(self);
        if (!self || !done)
            co_return;
    }

    self->loadAccountData();
    self->publishCredentialAccount();
    if (self->m_googleEmail && !defaults->hasStoredValue(accountLastRefKey)) {
        defaults->set(accountLastRefKey, Log::ref(self->m_googleEmail->toLower()));
        defaults->sync();
    }
    // The first refresh runs outside the account queue: a sign-in need not wait for it.
    Async::startVoid(scheduleStartup(self));
}

QCoro::Task<void> AppModel::scheduleStartup(QPointer<AppModel> self)
{
    co_await self->restoreSchedule(self->m_deps.clock->now());
    if (!self)
        co_return;
    co_await self->refresh();
}

void AppModel::publishGoogleAccount(bool signedIn, const std::optional<QString> &email, const QSet<QString> &scopes)
{
    if (m_isGoogleSignedIn != signedIn) {
        m_isGoogleSignedIn = signedIn;
        emit isGoogleSignedInChanged();
    }
    if (m_googleEmail != email) {
        m_googleEmail = email;
        emit googleEmailChanged();
        googleAccountChanged();
    }
    if (m_googleScopes != scopes) {
        m_googleScopes = scopes;
        emit googleScopesChanged();
    }
}

// ---- Filters ----

std::vector<Meeting> AppModel::filtered(const std::vector<Meeting> &meetings) const
{
    if (!m_deps.defaults->boolean(AppSettings::Key::calendarSkipDeclined))
        return meetings;
    std::vector<Meeting> out;
    out.reserve(meetings.size());
    for (const auto &meeting : meetings)
        if (!meeting.isDeclined())
            out.push_back(meeting);
    return out;
}

AppModel::Split AppModel::splitLookAhead(const std::vector<Meeting> &meetings, const QDateTime &dayEnd)
{
    Split split;
    for (const auto &meeting : meetings)
        (meeting.start < dayEnd ? split.today : split.ahead).push_back(meeting);
    return split;
}

void AppModel::postSettingsDamage(bool whileRunning)
{
    const auto backup = m_deps.defaults->takeDamageNotice();
    if (!backup)
        return;
    if (whileRunning)
        m_deps.alerts->postNotice(tr("Settings file kept aside"),
                                  tr("Quorvanta's settings file was changed into one it can't read. Quorvanta kept "
                                     "its settings and saved them again; the changed file was kept as “%1”.")
                                      .arg(*backup));
    else
        m_deps.alerts->postNotice(tr("Settings were reset"),
                                  tr("Quorvanta couldn't read its settings file and started with fresh settings. "
                                     "The old file was kept as “%1”.")
                                      .arg(*backup));
}

// ---- Time ----

QTimeZone AppModel::zone() const
{
    return m_zone;
}

QDateTime AppModel::startOfDay(const QDateTime &instant) const
{
    const QTimeZone tz = zone();
    return instant.toTimeZone(tz).date().startOfDay(tz).toUTC();
}

QDateTime AppModel::addDays(const QDateTime &dayStart, int days) const
{
    const QTimeZone tz = zone();
    const QDate date = dayStart.toTimeZone(tz).date().addDays(days);
    return date.isValid() ? date.startOfDay(tz).toUTC() : dayStart;
}

QString AppModel::dayKey(const QDateTime &instant) const
{
    return DayKey::of(instant, zone());
}

// ---- Setters ----

void AppModel::setRequestedNoteID(const std::optional<QString> &id)
{
    if (m_requestedNoteID == id)
        return;
    m_requestedNoteID = id;
    emit requestedNoteIDChanged();
}

void AppModel::setMeetings(std::vector<Meeting> meetings)
{
    std::vector<Meeting> old = std::move(m_meetings);
    m_meetings = std::move(meetings);
    emit meetingsChanged();
    checkTravel(m_meetings, old);
}

void AppModel::setDayMeetings(std::vector<Meeting> meetings)
{
    std::vector<Meeting> old = std::move(m_dayMeetings);
    m_dayMeetings = std::move(meetings);
    emit dayMeetingsChanged();
    checkTravel(m_dayMeetings, old);
}

void AppModel::setLookAhead(std::vector<Meeting> meetings)
{
    m_allSoonAfterMidnight = std::move(meetings);
    setSoonAfterMidnight(filtered(m_allSoonAfterMidnight));
}

void AppModel::setSoonAfterMidnight(std::vector<Meeting> meetings)
{
    if (m_soonAfterMidnight == meetings)
        return;
    m_soonAfterMidnight = std::move(meetings);
    // No field of its own announces the look-ahead: the agenda carries it.
    publishAgenda();
}

void AppModel::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void AppModel::setIsRefreshing(bool value)
{
    if (m_isRefreshing == value)
        return;
    m_isRefreshing = value;
    emit isRefreshingChanged();
}

void AppModel::setLastRefresh(const std::optional<QDateTime> &value)
{
    if (m_lastRefresh == value)
        return;
    m_lastRefresh = value;
    emit lastRefreshChanged();
}

void AppModel::setNow(const QDateTime &value)
{
    if (m_now == value)
        return;
    m_now = value;
    emit nowChanged();
}

void AppModel::setDayOffset(int value)
{
    if (m_dayOffset == value)
        return;
    m_dayOffset = value;
    emit dayOffsetChanged();
}

void AppModel::setIsLoadingDay(bool value)
{
    if (m_isLoadingDay == value)
        return;
    m_isLoadingDay = value;
    emit isLoadingDayChanged();
}

void AppModel::setDayLoadFailed(bool value)
{
    if (m_dayLoadFailed == value)
        return;
    m_dayLoadFailed = value;
    emit dayLoadFailedChanged();
}

void AppModel::setDayNotice(const std::optional<QString> &value)
{
    if (m_dayNotice == value)
        return;
    m_dayNotice = value;
    emit dayNoticeChanged();
}

void AppModel::setGoogleProfile(const std::optional<PeopleDirectory::Person> &value)
{
    if (m_googleProfile == value)
        return;
    m_googleProfile = value;
    emit googleProfileChanged();
}

void AppModel::setHasKavriKey(bool value)
{
    if (m_hasKavriKey == value)
        return;
    m_hasKavriKey = value;
    emit hasKavriKeyChanged();
}

void AppModel::setSlackState(const std::optional<QString> &account, const std::optional<SlackAccountInfo> &info)
{
    if (m_slackAccount != account) {
        m_slackAccount = account;
        emit slackAccountChanged();
    }
    if (m_slackInfo != info) {
        m_slackInfo = info;
        emit slackInfoChanged();
    }
}
