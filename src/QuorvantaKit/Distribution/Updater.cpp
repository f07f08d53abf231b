/*
 * Drives updates from start to relaunch. start decides whether this copy may update itself and
 * builds the engine; user, probe, scheduled and retry checks then all pass through runCheck and
 * checkIn. A found update is downloaded by prepareIn, which either installs at once or leaves an
 * action that a timer runs when no blocker remains. Failures meet in checkFailed, which informs
 * the status and the window and arms offline retries. The coroutines are static and hold the
 * Updater weakly, so they test it again after each wait, and the counters and flags they share
 * tell whether work is under way.
 */
#include "Distribution/Updater.h"

#include "Distribution/UpdateSignature.h"
#include "Support/AppInfo.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Written at most once per process.
bool loggedNotInstalled = false;

void write(Log::Level level, const QString &event, const Log::Fields &fields = {},
           const std::optional<QString> &message = std::nullopt)
{
    Log::shared().write(level, Log::Category::app, event, message, fields);
}

QString currentExecutable()
{
    // Resolves the link to the real file. The result is empty when the link cannot be resolved,
    // and Qt's own idea of the path is used then.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QCoreApplication::applicationFilePath() : exe;
}

qint64 runningBuild()
{
    bool ok = false;
    const qint64 build = AppInfo::build().toLongLong(&ok);
    // Text that is not a number becomes 0, which start treats as a build that must not update.
    return ok ? build : 0;
}

} // namespace

Updater::Dependencies Updater::Dependencies::system()
{
    Dependencies deps;
    deps.clock = Async::Clock::system();
    deps.defaults = &UserDefaults::shared();
    deps.executable = &currentExecutable;
    deps.locate = [](const QString &bundle) { return AppMover::location(bundle, AppMover::Places::system()); };
    deps.runningTests = &Log::isRunningTests;
    deps.build = &runningBuild;
    deps.info = &AppInfo::infoValue;
    deps.makeEngine = [](UpdateEngine::Config config) { return std::make_shared<UpdateEngine>(std::move(config)); };
    deps.relaunch = AppMover::Relaunch::system();
    deps.discard = AppMover::toTrash();
    deps.clocks = &HTTP::readClocks;
    return deps;
}

Updater::Updater(QObject *parent) : Updater(Dependencies::system(), parent) {}

Updater::Updater(Dependencies dependencies, QObject *parent) : QObject(parent), m_deps(std::move(dependencies))
{
    // A caller may leave these two out; they are filled in because later code calls them without a
    // check, unlike most other dependencies.
    if (!m_deps.clock)
        m_deps.clock = Async::Clock::system();
    if (!m_deps.clocks)
        m_deps.clocks = &HTTP::readClocks;
}

Updater::~Updater()
{
    // Ends the timers' sleeps; they hold the Updater weakly and do nothing more.
    m_lifetime.cancel();
}

Updater &Updater::shared()
{
    // Made on first use and never deleted, so its destructor does not run at exit.
    static Updater *updater = new Updater;
    return *updater;
}

void Updater::setStatus(Status status)
{
    // An equal status emits nothing, so repeated reports of the same state do not redraw the
    // listeners.
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void Updater::setUserCheck(UserCheck check)
{
    if (m_userCheck == check)
        return;
    m_userCheck = std::move(check);
    emit userCheckChanged();
}

// --- Start ---

void Updater::forgetNotInstalledLogForTesting()
{
    loggedNotInstalled = false;
}

void Updater::notInstalled(const QString &reason)
{
    // Kept even when the log entry is skipped, because checkForUpdates picks its explanation by
    // this reason.
    m_notInstalledReason = reason;
    if (!loggedNotInstalled) {
        loggedNotInstalled = true;
        write(Log::Level::warning, QStringLiteral("updater.not_installed"),
              {{QStringLiteral("reason"), reason}, {QStringLiteral("build"), AppInfo::build()}});
    }
    setStatus(Status::of(Status::Kind::notInstalled));
}

// Each early return leaves m_started false, so probes and retries do nothing and the user's check
// answers doesNotUpdate. The order matters: the copy's place is judged first, then leftovers are
// cleaned, and only then are the build number, feed and key required.
void Updater::start()
{
    if (m_started)
        return;

    const QString executable = m_deps.executable ? m_deps.executable() : QString();
    const auto bundle = AppMover::bundleRoot(executable);
    if (!bundle) {
        // The Debian package: its updates come from the package manager.
        if (AppMover::isPackageInstall(executable))
            notInstalled(QStringLiteral("package"));
        // A program outside both a bundle and the package, such as one run from a build folder,
        // ends here with no reason set and gets the general install advice in the window.
        return;
    }
    const AppMover::Location location = m_deps.locate ? m_deps.locate(*bundle) : AppMover::Location::elsewhere;
    // A copy that must be moved says so, with "disk_image" or "translocated" as its reason.
    if (AppMover::needsMove(location)) {
        notInstalled(AppMover::rawValue(location));
        return;
    }
    // Installed or not, a bundle that runs where it is updates itself there.
    startedIn(*bundle);
    // A missing runningTests function counts as a test run, so no engine is started by default.
    if (!m_deps.runningTests || m_deps.runningTests())
        return;
    // A build without a number would take any version for newer.
    const qint64 build = m_deps.build ? m_deps.build() : 0;
    if (build <= 0)
        return;

    const auto feed = m_deps.info ? m_deps.info(QStringLiteral("QVUpdateFeedURL")) : std::nullopt;
    const auto key = m_deps.info ? m_deps.info(QStringLiteral("QVUpdatePublicKey")) : std::nullopt;
    if (!feed || feed->trimmed().isEmpty() || !key || key->trimmed().isEmpty())
        return;
    const QUrl feedURL(feed->trimmed(), QUrl::StrictMode);
    const auto publicKey = UpdateSignature::publicKey(*key);
    // A build with a plain-http feed or a damaged key never updates.
    if (!UpdateFeed::isSecure(feedURL) || !publicKey)
        return;

    UpdateEngine::Config config;
    config.feed = feedURL;
    config.publicKey = *publicKey;
    config.bundlePath = *bundle;
    config.currentBuild = build;
    config.discard = m_deps.discard;
    if (m_deps.defaults) {
        // An absent record reads as 0, meaning no build is refused.
        config.refusedBuild = m_deps.defaults->value(refusedBuildKey).value_or(0).toLongLong();
        // This build or a newer one runs: the build that was put back is past
        // (it is never offered again, being no newer), and the record goes.
        if (config.refusedBuild > 0 && config.refusedBuild <= build) {
            // For example, with 42 refused and 43 running the record is removed; with 42 refused
            // and 41 running it stays and goes to the engine.
            m_deps.defaults->remove(refusedBuildKey);
            config.refusedBuild = 0;
        }
    }
    startEngine(m_deps.makeEngine(std::move(config)));
}

void Updater::startedIn(const QString &bundle)
{
    const UpdateInstaller installer(bundle);
    // Cleaning is a side job: an exception is logged and the start goes on.
    try {
        installer.cleanLeftovers(m_deps.discard ? m_deps.discard : AppMover::toTrash());
    } catch (...) {
        const auto error = std::current_exception();
        write(Log::Level::warning, QStringLiteral("updater.cleanup_failed"), Log::withError({}, error),
              Log::message(error));
    }
}

void Updater::startEngine(std::shared_ptr<UpdateEngine> engine)
{
    // Only the first engine is taken; a second would leave two schedules running.
    if (m_started || !engine)
        return;
    m_engine = std::move(engine);
    // Set before the scheduled checks are armed, since probe and retryOffline refuse to work
    // without it.
    m_started = true;
    try {
        m_engine->cleanLeftovers();
    } catch (...) {
        const auto error = std::current_exception();
        write(Log::Level::warning, QStringLiteral("updater.cleanup_failed"), Log::withError({}, error),
              Log::message(error));
    }
    write(Log::Level::info, QStringLiteral("updater.started"), {{QStringLiteral("automatic"), automaticallyChecks()}});
    // The sleep ends through a child of m_lifetime, which the destructor cancels.
    if (m_deps.scheduledChecks)
        Async::startVoid(scheduleIn(QPointer<Updater>(this), m_deps.clock, m_lifetime.child()));
}

QCoro::Task<void> Updater::scheduleIn(QPointer<Updater> self, std::shared_ptr<Async::Clock> clock,
                                      Async::CancelToken token)
{
    // The first check comes 60 seconds after the start and later ones 24 hours apart. The setting
    // is read anew on each turn, so switching checks off or on needs no restart of the loop.
    std::chrono::milliseconds wait = firstScheduledCheck;
    for (;;) {
        co_await clock->sleep(wait, token);
        wait = scheduledCheckInterval;
        if (!self)
            co_return;
        // Nothing to look for while an update waits, or while a check runs.
        if (self->automaticallyChecks() && !self->isActive() && self->m_status.kind != Status::Kind::ready)
            self->runCheck(CheckKind::background);
    }
}

// --- Settings ---

bool Updater::automaticallyDownloads() const
{
    if (!m_deps.defaults)
        return false;
    // Without a stored choice nothing is downloaded unasked, whereas automaticallyChecks defaults
    // to on.
    return m_deps.defaults->value(automaticallyDownloadsKey).value_or(false).toBool();
}

void Updater::setAutomaticallyDownloads(bool automatic)
{
    if (m_deps.defaults)
        m_deps.defaults->set(automaticallyDownloadsKey, automatic);
}

bool Updater::automaticallyChecks() const
{
    if (!m_deps.defaults)
        return true;
    return m_deps.defaults->value(automaticallyChecksKey).value_or(true).toBool();
}

void Updater::setAutomaticallyChecks(bool automatic)
{
    if (m_deps.defaults)
        m_deps.defaults->set(automaticallyChecksKey, automatic);
}

// --- Checks ---

void Updater::markStarted()
{
    // checkFailed compares these readings with the clocks at the failure to see whether the
    // machine slept in between. Only the latest start is kept.
    m_lastStarted = m_deps.clocks();
}

void Updater::probe()
{
    if (!m_started)
        return;
    // A downloaded update already waits; another check would replace the ready status.
    if (m_status.kind == Status::Kind::ready)
        return;
    const QDateTime now = m_deps.clock->now();
    // A probe 3 seconds after the last is dropped while the status is still checking; one 6
    // seconds after it starts another check. Once the status has changed, a new probe is not held
    // back.
    if (m_status.kind == Status::Kind::checking && m_lastProbe
        && m_lastProbe->msecsTo(now) < std::chrono::milliseconds(probeDebounce).count())
        return;
    m_lastProbe = now;
    // Only a probe shows checking in the status. Background and user checks leave it alone until
    // they have an answer.
    setStatus(Status::of(Status::Kind::checking));
    runCheck(CheckKind::probe);
}

void Updater::checkForUpdates()
{
    if (!m_started) {
        UserCheck check;
        // Nothing went wrong: this copy's updates come another way, and the window says which.
        check.phase = UserCheck::Phase::doesNotUpdate;
        if (m_notInstalledReason == QLatin1String("package"))
            check.error = tr("This copy of Quorvanta is updated by the system's package manager.");
        else if (!m_notInstalledReason.isEmpty())
            check.error = tr("Quorvanta can update itself once it has been moved off removable media or out of a "
                             "temporary or download folder.");
        else
            check.error = tr("Install a newer version the same way as this one.");
        setUserCheck(check);
        return;
    }
    // Set before the check begins. checkIn looks at this flag rather than only at its own kind, so
    // a check already running can answer the window too.
    m_userWaiting = true;
    // The update is downloaded already, so the window can offer it without a request.
    if (m_status.kind == Status::Kind::ready && m_found) {
        m_userWaiting = false;
        setUserCheck({UserCheck::Phase::available, m_found->version, m_found->notes, {}});
        return;
    }
    setUserCheck({UserCheck::Phase::checking, {}, {}, {}});
    runCheck(CheckKind::user);
}

void Updater::runCheck(CheckKind kind)
{
    if (!m_engine)
        return;
    // Counted here and taken back in checkIn once the engine has answered, so isActive covers the
    // whole wait.
    ++m_checks;
    Async::startVoid(checkIn(QPointer<Updater>(this), m_engine, kind));
}

QCoro::Task<void> Updater::checkIn(QPointer<Updater> self, std::shared_ptr<UpdateEngine> engine, CheckKind kind)
{
    self->markStarted();
    std::optional<UpdateFeed::Item> item;
    // The exception is carried out of the catch block so that the Updater can be tested for life
    // first and the failure handled after it.
    std::exception_ptr failure;
    try {
        const Async::Context context(self->m_lifetime.child());
        item = co_await engine->check(context);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Comes before the branches so that success, failure and no update all lower the count.
    --self->m_checks;
    if (failure) {
        self->checkFailed(failure);
        co_return;
    }
    if (!item) {
        self->noUpdateFound();
        co_return;
    }

    // A background check counts as the user's when the window began waiting while it ran.
    const bool userInitiated = kind == CheckKind::user || self->m_userWaiting;
    write(Log::Level::notice, QStringLiteral("updater.update_found"),
          {{QStringLiteral("version"), item->version},
           {QStringLiteral("build"), QString::number(item->build)},
           {QStringLiteral("user_initiated"), userInitiated}});
    self->m_found = item;
    self->updateFound(item->version);
    if (self->m_userWaiting) {
        // The user decides in the window.
        self->m_userWaiting = false;
        self->setUserCheck({UserCheck::Phase::available, item->version, item->notes, {}});
        co_return;
    }
    // Only background checks lead to a download here: a probe just reports the update, and a
    // waiting user has been answered above. A running download or a waiting install also prevents
    // a second one.
    if (kind == CheckKind::background && self->automaticallyDownloads() && !self->m_preparing
        && !self->m_pendingInstall) {
        // The check is no longer counted, so this flag keeps isActive true through the download.
        self->m_preparing = true;
        co_await prepareIn(self, engine, *item, false);
    }
}

QCoro::Task<void> Updater::prepareIn(QPointer<Updater> self, std::shared_ptr<UpdateEngine> engine,
                                     UpdateFeed::Item item, bool installNow)
{
    self->m_preparing = true;
    self->markStarted();
    write(Log::Level::info, QStringLiteral("updater.downloading"),
          {{QStringLiteral("version"), item.version}, {QStringLiteral("build"), QString::number(item.build)}});
    std::exception_ptr failure;
    try {
        // A child token lets the Updater's destruction cancel the download.
        const Async::Context context(self->m_lifetime.child());
        co_await engine->prepare(item, context);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the outcome is handled, so that a failed download can be started again from
    // the window.
    self->m_preparing = false;
    if (failure) {
        // The flag was cleared when the update was offered; without setting it again checkFailed
        // would leave the window at installing.
        if (installNow)
            self->m_userWaiting = true; // the window shows the failure
        self->checkFailed(failure);
        co_return;
    }
    InstallAction install = self->makeInstall(item);
    // The user has already agreed, so the ready status and the wait for a free moment are skipped.
    if (installNow) {
        install();
        co_return;
    }
    self->updateReady(item.version, std::move(install));
}

Updater::InstallAction Updater::makeInstall(UpdateFeed::Item item)
{
    QPointer<Updater> self(this);
    // The action owns the engine and the relaunch function, so it can run without the Updater; the
    // weak pointer serves only to report a failure.
    std::shared_ptr<UpdateEngine> engine = m_engine;
    AppMover::Relaunch relaunch = m_deps.relaunch;
    return [self, engine, relaunch, item] {
        write(Log::Level::notice, QStringLiteral("updater.installing"),
              {{QStringLiteral("version"), item.version}, {QStringLiteral("build"), QString::number(item.build)}});
        // The entry is on disk before the process ends.
        Log::shared().flush();
        try {
            engine->install(relaunch);
        } catch (...) {
            if (self) {
                // The update can be tried again from the window or the About pane.
                self->setStatus(Status::available(item.version));
                // Only a window that shows installing gets the error. An install begun by the
                // timer fails without opening the failed phase in a window that was not asking.
                self->m_userWaiting = self->m_userCheck.phase == UserCheck::Phase::installing;
                self->checkFailed(std::current_exception());
            }
        }
    };
}

void Updater::updateFound(const QString &version)
{
    setStatus(Status::available(version));
}

void Updater::updateReady(const QString &version, InstallAction install)
{
    Log::Fields fields{{QStringLiteral("version"), version}};
    // The build comes from the last item found, so it is logged only when that item has the same
    // version.
    if (m_found && m_found->version == version)
        fields.insert(QStringLiteral("build"), QString::number(m_found->build));
    write(Log::Level::notice, QStringLiteral("updater.ready"), fields);
    m_retry = {};
    // Stored before the status changes, so that a slot called directly by statusChanged already
    // finds the install.
    m_pendingInstall = std::move(install);
    setStatus(Status::ready(version));
    if (m_userWaiting) {
        m_userWaiting = false;
        setUserCheck({UserCheck::Phase::available, version, m_found ? m_found->notes : QString(), {}});
    }
    scheduleSafeInstall();
}

void Updater::noUpdateFound()
{
    write(Log::Level::info, QStringLiteral("updater.up_to_date"), {{QStringLiteral("build"), AppInfo::build()}});
    setStatus(Status::of(Status::Kind::upToDate));
    // An answer from the feed proves the network is back, so the offline attempts start from zero.
    m_retry = {};
    if (m_userWaiting) {
        m_userWaiting = false;
        setUserCheck({UserCheck::Phase::upToDate, {}, {}, {}});
    }
}

void Updater::checkFailed(std::exception_ptr error)
{
    if (!error || Log::isCancellation(error))
        return;

    // A timeout across a sleep of the machine is a lost network.
    std::exception_ptr reported = error;
    // One clock runs on through a suspend and the other stops, so their difference is the time
    // asleep. With 90 seconds elapsed and 20 awake, 70 are logged; a difference of 5 or less is
    // left out.
    std::optional<qint64> slept;
    if (m_lastStarted) {
        const HTTP::ClockReading now = m_deps.clocks();
        const double elapsed = double((now.continuousNs - m_lastStarted->continuousNs) / 1000000) / 1000.0;
        const double awake = double((now.suspendingNs - m_lastStarted->suspendingNs) / 1000000) / 1000.0;
        reported = HTTP::sleptThrough(error, elapsed, awake);
        if (elapsed - awake > 5)
            slept = static_cast<qint64>(elapsed - awake);
    }
    // Judged on the translated error, so a timeout explained by sleep can lead to a retry.
    const bool offline = Log::isNoNetwork(reported);
    Log::Fields fields;
    if (slept)
        fields.insert(QStringLiteral("slept_s"), *slept);
    if (offline)
        fields.insert(QStringLiteral("offline"), true);
    write(offline ? Log::Level::warning : Log::Level::error, QStringLiteral("updater.failed"),
          Log::withError(fields, reported), Log::message(reported));

    // A failed download keeps the available status, since the update itself is still there to be
    // tried.
    if (m_status.kind == Status::Kind::checking)
        setStatus(Status::of(Status::Kind::failed));
    if (m_userWaiting) {
        m_userWaiting = false;
        setUserCheck({UserCheck::Phase::failed, {}, {}, Log::message(reported)});
    }
    failedOffline(offline);
}

// --- Offline retry ---

void Updater::failedOffline(bool offline)
{
    // The earlier timer is ended first, so at most one retry timer is armed.
    if (m_retryTimer) {
        m_retryTimer->cancel();
        m_retryTimer.reset();
    }
    if (!offline) {
        m_retry.isPending = false;
        return;
    }
    // With a limit of 3, failures after 0, 1 or 2 retries arm another one and a failure after 3
    // gives up. The count stays there, so further offline failures arm nothing until noUpdateFound
    // or updateReady resets it.
    m_retry.isPending = m_retry.attempts < maxOfflineRetries;
    if (m_retry.attempts >= maxOfflineRetries) {
        write(Log::Level::warning, QStringLiteral("updater.retry_gave_up"), {{QStringLiteral("attempts"), m_retry.attempts}});
        return;
    }
    write(Log::Level::info, QStringLiteral("updater.retry_pending"), {{QStringLiteral("attempt"), m_retry.attempts + 1}});
    m_retryTimer = m_lifetime.child();
    Async::startVoid(retryTimerIn(QPointer<Updater>(this), m_deps.clock, *m_retryTimer));
}

QCoro::Task<void> Updater::retryTimerIn(QPointer<Updater> self, std::shared_ptr<Async::Clock> clock,
                                        Async::CancelToken token)
{
    co_await clock->sleep(retryDelay, token);
    // A retry begun by another trigger cancels this token, and the timer must not start a second
    // one.
    if (self && !token.isCancelled())
        self->retryOffline(QStringLiteral("timer"));
}

void Updater::retryOffline(const QString &trigger)
{
    if (!m_started || !m_retry.isPending)
        return;
    // Cleared first, so that a network trigger and the timer cannot both use the same attempt.
    m_retry.isPending = false;
    m_retry.attempts += 1;
    if (m_retryTimer) {
        m_retryTimer->cancel();
        m_retryTimer.reset();
    }
    if (!automaticallyChecks() || isActive())
        return;
    write(Log::Level::notice, QStringLiteral("updater.retry"),
          {{QStringLiteral("attempt"), m_retry.attempts}, {QStringLiteral("trigger"), trigger}});
    runCheck(CheckKind::background);
}

// --- Deferred install ---

void Updater::scheduleSafeInstall()
{
    // A newer download replaces the pending install, and its poll replaces the old one; the
    // waiting log starts afresh as well.
    if (m_installTimer)
        m_installTimer->cancel();
    m_lastLoggedBlocker.reset();
    m_loggedWaiting = false;
    m_installTimer = m_lifetime.child();
    Async::startVoid(installPollIn(QPointer<Updater>(this), m_deps.clock, *m_installTimer));
}

QCoro::Task<void> Updater::installPollIn(QPointer<Updater> self, std::shared_ptr<Async::Clock> clock,
                                         Async::CancelToken token)
{
    for (;;) {
        // Sleeping comes first, so even an idle user gets 60 seconds between the ready status and
        // an automatic install.
        co_await clock->sleep(installPollInterval, token);
        // The user may have installed or the pending action may have been dropped during the
        // sleep; the loop ends then.
        if (!self || token.isCancelled() || !self->m_pendingInstall)
            co_return;
        self->pollInstall();
    }
}

void Updater::pollInstall()
{
    const std::optional<UpdateTiming::Blocker> blocker = m_restartBlocker ? m_restartBlocker() : std::nullopt;
    if (!blocker) {
        write(Log::Level::notice, QStringLiteral("updater.installing_when_free"));
        Log::shared().flush();
        // Copied out because finishPending empties the member; it also stops the poll, so the
        // action is not run again by the next turn.
        InstallAction install = m_pendingInstall;
        finishPending();
        if (install)
            install();
        return;
    }
    // Logs a change of blocker, not each poll: meeting, meeting, busy gives two entries.
    if (!m_loggedWaiting || m_lastLoggedBlocker != blocker) {
        write(Log::Level::debug, QStringLiteral("updater.waiting"), {{QStringLiteral("blocker"), UpdateTiming::rawValue(*blocker)}});
        m_loggedWaiting = true;
        m_lastLoggedBlocker = blocker;
    }
}

void Updater::finishPending()
{
    if (m_installTimer) {
        m_installTimer->cancel();
        m_installTimer.reset();
    }
    m_pendingInstall = {};
}

// --- The window's actions ---

void Updater::installFromUserCheck()
{
    if (m_pendingInstall) {
        write(Log::Level::notice, QStringLiteral("updater.install_now"));
        InstallAction install = m_pendingInstall;
        finishPending();
        // The phase is set before the action runs, because a failure inside the action reads it to
        // decide whether the window is waiting.
        setUserCheck({UserCheck::Phase::installing, m_status.version, {}, {}});
        install();
        return;
    }
    // Nothing is downloaded yet, so an update must have been found, and no other download may be
    // running.
    if (!m_engine || !m_found || m_preparing)
        return;
    setUserCheck({UserCheck::Phase::installing, m_found->version, {}, {}});
    // Set before the coroutine starts, so a second press is refused by the test above.
    m_preparing = true;
    Async::startVoid(prepareIn(QPointer<Updater>(this), m_engine, *m_found, true));
}

void Updater::dismissUserCheck()
{
    // Closing the window cancels no work: a running check still updates the status, and a pending
    // install still waits for its free moment.
    m_userWaiting = false;
    setUserCheck({});
}
