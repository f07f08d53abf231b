#include "App/AppModel.h"

#include "App/AppActions.h"
#include "Auth/AuthError.h"
#include "Auth/SignInFailureText.h"
#include "Diagnostics/ErrorReporting.h"
#include "Diagnostics/ReportSpool.h"
#include "Models/ScheduleStore.h"
#include "Services/AI/MorningBriefService.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Google/CalendarService.h"
#include "Services/Google/GmailService.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

// The Google account: sign-in, cancellation and sign-out, the reactions to a
// change of the signed-in address, the availability of the AI features and
// the wipe of everything the app holds for one account.

namespace {

void logGoogle(Log::Level level, Log::Category category, const QString &event, const Log::Fields &fields = {},
         const std::optional<QString> &message = std::nullopt)
{
    Log::shared().write(level, category, event, message, fields);
}

// The reference under which the account's data is kept: the lower-cased
// address's, so that the same account in other letters is the same account.
std::optional<QString> accountRef(const std::optional<QString> &email)
{
    if (!email)
        return std::nullopt;
    return Log::ref(email->toLower());
}

// Waits for the day-snapshot writes queued so far, then removes the file, so
// that a write queued before the wipe never lands after it.
void removeSchedule(QString path)
{
    AppModel::waitForFileWrites();
    ScheduleStore::remove(path);
}

} // namespace

// ---- AI availability and the address observer ----

void AppModel::refreshAIAvailability()
{
    // Announced on every call, changed or not.
    m_hasKavriKey = m_deps.ai->hasClient();
    emit hasKavriKeyChanged();
    if (m_hasKavriKey)
        dropFailedPrep();
}

void AppModel::googleAccountChanged()
{
    clearSearch();
    cancelDailyBriefs();
    m_deps.ai->setSignedIn(m_googleEmail ? std::optional<QString>(m_googleEmail->toLower()) : std::nullopt);
    m_deps.errorReporting->setUser(m_googleEmail);
    refreshAIAvailability();
}

// ---- Account generation and the account queue ----

void AppModel::advanceAccountGeneration()
{
    ++m_accountGeneration;
    // Writes queued for the index or the record files under an earlier
    // generation are dropped where they wait.
    m_generationCell->store(m_accountGeneration);
    m_deps.searchIndex->setGeneration(m_accountGeneration);
}

void AppModel::beginAccountTransition()
{
    m_accountTransition = true;
    advanceAccountGeneration();
    emit accountTransitionBegan();
}

bool AppModel::endAccountTransition(quint64 generation)
{
    if (m_accountGeneration != generation)
        return false;
    m_accountTransition = false;
    // Work started during the transition (its generation) is refused too.
    advanceAccountGeneration();
    return true;
}

QString AppModel::accountTag() const
{
    // During a transition the model has no account: every reading differs
    // from every other, so a note started then is never stored by anyone.
    if (m_accountTransition)
        return QStringLiteral("~") + QString::number(++m_transitionTags);
    return m_googleEmail.value_or(QString()).toLower() + QLatin1Char('#') + QString::number(m_accountGeneration);
}

void AppModel::enqueueAccountStep(AccountStep step)
{
    m_accountSteps.push_back(std::move(step));
    if (m_accountStepsRunning)
        return;
    m_accountStepsRunning = true;
    Async::startVoid(runAccountSteps(QPointer<AppModel>(this)));
}

QCoro::Task<void> AppModel::runAccountSteps(QPointer<AppModel> self)
{
    while (self && !self->m_accountSteps.empty()) {
        AccountStep step = std::move(self->m_accountSteps.front());
        self->m_accountSteps.pop_front();
        auto running = step(self);
        co_await std::move(running);
    }
    if (self)
        self->m_accountStepsRunning = false;
}

// ---- Sign-in ----

void AppModel::signInWithGoogle()
{
    if (m_isGoogleSigningIn)
        return;
    setIsGoogleSigningIn(true);
    m_googleSignInCancelled = false;
    setErrorMessage(std::nullopt);
    setGoogleSignInError(std::nullopt);
    // Runs after any sign-out or switch still in progress, so that it never
    // ends inside their wipe and their last steps never meet its account.
    const bool wasSignedIn = m_isGoogleSignedIn;
    enqueueAccountStep([wasSignedIn](QPointer<AppModel> self) { return signInWithGoogleIn(self, wasSignedIn); });
}

QCoro::Task<void> AppModel::signInWithGoogleIn(QPointer<AppModel> self, bool wasSignedIn)
{
    if (!self)
        co_return;
    // Cancelled while it waited for a sign-out or switch to end: the browser never opens.
    if (self->m_googleSignInCancelled) {
        logGoogle(Log::Level::info, Log::Category::auth, QStringLiteral("google.sign_in_cancelled"));
        self->setIsGoogleSigningIn(false);
        co_return;
    }
    // Signed out: nothing of an account is shown, and nothing written for the
    // one that left may land once the new one is in.
    if (!self->m_isGoogleSignedIn && !self->m_accountTransition)
        self->advanceAccountGeneration();
    const quint64 generation = self->m_accountGeneration;
    const std::shared_ptr<GoogleAccountSource> google = self->m_deps.google;
    GoogleCredential credential;
    std::exception_ptr error;
    try {
        auto signingIn = google->signIn();
        credential = co_await std::move(signingIn);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;

    // Signed out while the browser was open: the sign-out, queued after this
    // step, forgets whatever credential arrived.
    if (self->m_accountGeneration != generation) {
        logGoogle(Log::Level::info, Log::Category::auth, QStringLiteral("google.sign_in_cancelled"));
        self->setIsGoogleSigningIn(false);
        co_return;
    }
    if (error) {
        if (AuthError::is(error, AuthError::Kind::cancelled)) {
            logGoogle(Log::Level::info, Log::Category::auth, QStringLiteral("google.sign_in_cancelled"));
        } else {
            // A sign-in whose credential the keyring refused keeps it for this
            // run: every request now carries its tokens. Shown under the
            // account signed in before, its data would pass for that one's.
            if (wasSignedIn && self->m_isGoogleSignedIn && google->isSignedIn()
                && accountRef(google->email()) != accountRef(self->m_googleEmail)) {
                GoogleCredential held;
                held.email = google->email();
                const QSet<QString> scopes = google->scopes();
                held.scopes = QStringList(scopes.begin(), scopes.end());
                auto publishing = googleSignedIn(self, std::move(held), generation);
                co_await std::move(publishing);
                if (!self)
                    co_return;
            }
            self->googleSignInFailed(error, wasSignedIn);
        }
        self->setIsGoogleSigningIn(false);
        co_return;
    }

    auto publishing = googleSignedIn(self, std::move(credential), generation);
    co_await std::move(publishing);
    if (!self)
        co_return;
    self->setIsGoogleSigningIn(false);
}

QCoro::Task<void> AppModel::googleSignedIn(QPointer<AppModel> self, GoogleCredential credential, quint64 generation)
{
    Log::Fields fields{{QStringLiteral("scopes"), qlonglong(credential.scopes.size())}};
    if (credential.email)
        fields.insert(QStringLiteral("domain"), credential.email->section(QLatin1Char('@'), -1));
    logGoogle(Log::Level::notice, Log::Category::auth, QStringLiteral("google.signed_in"), fields);

    const std::optional<QString> ref = accountRef(credential.email);
    UserDefaults *defaults = self->m_deps.defaults;
    // No reference yet counts as the same account: nothing is known to belong to another.
    const std::optional<QString> last =
        defaults->hasStoredValue(accountLastRefKey) ? defaults->string(accountLastRefKey) : std::nullopt;
    // A wipe left undone (a sign-out's, or a switch's that could not finish)
    // is finished before any account comes in, whoever signs in.
    const bool undone = self->pendingWipe().has_value();
    const bool changed = last && last != ref;
    bool wiped = false;
    if (changed || undone) {
        if (changed)
            logGoogle(Log::Level::notice, Log::Category::auth, QStringLiteral("google.account_changed"));
        // Before the first suspension: from here on nothing of the old account
        // is written, and nothing started during the wipe is the new one's.
        self->beginAccountTransition();
        generation = self->m_accountGeneration;
        // The credential has changed hands already; should the process end
        // during the wipe, the next start finishes it before showing anything.
        self->markWipePending(WipeReason::switched);
        auto resetting = self->resetAccountData();
        const bool complete = co_await std::move(resetting);
        if (!self)
            co_return;
        // A sign-out came during the wipe: it wipes again and has the last word.
        if (!self->endAccountTransition(generation))
            co_return;
        generation = self->m_accountGeneration;
        if (!complete) {
            self->keepAccountOut(WipeReason::switched);
            co_return;
        }
        wiped = true;
    }
    if (!self->generationHolds(generation))
        co_return;

    // After a wipe the data on disk must be known as the new account's before
    // the account shows: otherwise the next start would wipe what it adds.
    if (!self->adoptAccountData(ref) && wiped) {
        self->keepAccountOut(WipeReason::switched);
        co_return;
    }
    self->publishGoogleAccount(true, credential.email,
                               QSet<QString>(credential.scopes.begin(), credential.scopes.end()));

    auto refreshing = self->refresh();
    co_await std::move(refreshing);
}

void AppModel::googleSignInFailed(const std::exception_ptr &error, bool wasSignedIn)
{
    const bool noNetwork = Log::isNoNetwork(error);
    Log::Fields fields = Log::withError({}, error);
    if (noNetwork)
        fields.insert(QStringLiteral("offline"), true);
    logGoogle(noNetwork ? Log::Level::warning : Log::Level::error, Log::Category::auth, QStringLiteral("google.sign_in_failed"),
        fields, Log::message(error));
    const QString text = SignInFailureText::of(error);
    setErrorMessage(text);
    setGoogleSignInError(text);
    // The connect screen shows the failure; a signed-in user reconnecting from
    // the settings sees it there.
    if (!wasSignedIn)
        AppActions::call(AppActions::openPopover);
}

void AppModel::cancelGoogleSignIn()
{
    // A sign-in still waiting in the account queue ends before it starts.
    if (m_isGoogleSigningIn)
        m_googleSignInCancelled = true;
    m_deps.google->cancelSignIn();
}

// ---- Sign-out ----

void AppModel::signOutGoogle()
{
    logGoogle(Log::Level::notice, Log::Category::auth, QStringLiteral("google.signed_out"));
    // Before anything else: work of the account that leaves is refused from here on.
    beginAccountTransition();
    const quint64 generation = m_accountGeneration;
    // A sign-in waiting for the browser ends now rather than after its 300
    // seconds, and one still waiting in the queue never starts.
    if (m_isGoogleSigningIn) {
        m_googleSignInCancelled = true;
        m_deps.google->cancelSignIn();
    }
    publishGoogleAccount(false, std::nullopt, {});
    const std::shared_ptr<GoogleAccountSource> google = m_deps.google;
    enqueueAccountStep([google, generation](QPointer<AppModel> self) { return signOutGoogleIn(self, google, generation); });
}

QCoro::Task<void> AppModel::signOutGoogleIn(QPointer<AppModel> self, std::shared_ptr<GoogleAccountSource> google,
                                            quint64 generation)
{
    // A later sign-out took over: it wipes and forgets the credential itself.
    if (!self || self->m_accountGeneration != generation)
        co_return;
    // Should the process end before the wipe is done, the next start finishes
    // it and forgets the credential.
    self->markWipePending(WipeReason::signedOut);
    auto resetting = self->resetAccountData();
    const bool complete = co_await std::move(resetting);
    if (self)
        self->m_deps.defaults->remove(accountLastRefKey);
    // The credential goes last, whatever became of the model. No sign-in can
    // have ended meanwhile: sign-ins wait in the same queue.
    auto signingOut = google->signOut();
    co_await std::move(signingOut);
    if (!self)
        co_return;
    // The data on disk is nobody's once the wipe is done; until then the
    // pending wipe stays recorded and is tried again.
    if (!complete || !self->adoptAccountData(std::nullopt))
        self->keepAccountOut(WipeReason::signedOut);
    self->endAccountTransition(generation);
}

// ---- Undone wipes ----

std::optional<AppModel::WipeReason> AppModel::pendingWipe() const
{
    const auto stored = m_deps.defaults->string(accountWipePendingKey);
    if (!stored)
        return std::nullopt;
    return *stored == QLatin1String("signOut") ? WipeReason::signedOut : WipeReason::switched;
}

void AppModel::markWipePending(WipeReason reason)
{
    m_deps.defaults->set(accountWipePendingKey,
                         reason == WipeReason::signedOut ? QStringLiteral("signOut") : QStringLiteral("switch"));
    // On disk before the first file goes. Should that fail (a full disk), the
    // start still finds the stored account differing from the credential's.
    if (!m_deps.defaults->sync())
        logGoogle(Log::Level::error, Log::Category::auth, QStringLiteral("account.wipe_mark_failed"));
}

bool AppModel::adoptAccountData(const std::optional<QString> &ref)
{
    UserDefaults *defaults = m_deps.defaults;
    const std::optional<QString> pending =
        defaults->hasStoredValue(accountWipePendingKey) ? defaults->string(accountWipePendingKey) : std::nullopt;
    if (ref)
        defaults->set(accountLastRefKey, *ref);
    else
        defaults->remove(accountLastRefKey);
    defaults->remove(accountWipePendingKey);
    m_wipeRetryAt.reset();
    if (defaults->sync())
        return true;
    // The file still records the wipe as pending: so does the model, so that
    // the retry finds it and writes the settings again.
    if (pending)
        defaults->set(accountWipePendingKey, *pending);
    logGoogle(Log::Level::error, Log::Category::auth, QStringLiteral("account.ref_write_failed"));
    return false;
}

void AppModel::keepAccountOut(WipeReason reason)
{
    logGoogle(Log::Level::error, Log::Category::auth, QStringLiteral("account.wipe_incomplete"),
        {{QStringLiteral("reason"), reason == WipeReason::signedOut ? QStringLiteral("signOut") : QStringLiteral("switch")}});
    // Nothing of either account is shown while the old one's data is on disk.
    publishGoogleAccount(false, std::nullopt, {});
    setErrorMessage(reason == WipeReason::signedOut
                        ? tr("Your account's data couldn't be removed from this computer yet. Is the disk full? "
                             "Quorvanta keeps trying.")
                        : tr("The previous account's data couldn't be removed from this computer yet, so no account "
                             "is shown. Is the disk full? Quorvanta keeps trying."));
    m_wipeRetryAt = m_deps.clock->now().addSecs(wipeRetrySeconds);
}

void AppModel::retryWipeIfDue(const QDateTime &now)
{
    if (!m_wipeRetryAt || now < *m_wipeRetryAt)
        return;
    m_wipeRetryAt.reset();
    enqueueAccountStep([](QPointer<AppModel> self) { return retryWipeIn(self); });
}

QCoro::Task<void> AppModel::retryWipeIn(QPointer<AppModel> self)
{
    // A sign-in or sign-out since may have finished it.
    if (!self || !self->pendingWipe())
        co_return;
    const bool done = co_await finishPendingWipe(self);
    if (!self || !done)
        co_return;
    self->publishCredentialAccount();
    // Outside the account queue, as at start: a sign-in need not wait for it.
    Async::startVoid(self->refresh());
}

QCoro::Task<bool> AppModel::finishPendingWipe(QPointer<AppModel> self)
{
    const WipeReason reason = self->pendingWipe().value_or(WipeReason::switched);
    const std::shared_ptr<GoogleAccountSource> google = self->m_deps.google;
    self->beginAccountTransition();
    const quint64 generation = self->m_accountGeneration;
    self->markWipePending(reason);
    auto resetting = self->resetAccountData();
    const bool complete = co_await std::move(resetting);
    if (reason == WipeReason::signedOut && google->isSignedIn()) {
        auto signingOut = google->signOut();
        co_await std::move(signingOut);
    }
    if (!self)
        co_return false;
    if (!self->endAccountTransition(generation))
        co_return false;
    std::optional<QString> ref;
    if (google->isSignedIn())
        ref = accountRef(google->email());
    if (!complete || !self->adoptAccountData(ref)) {
        self->keepAccountOut(reason);
        co_return false;
    }
    co_return true;
}

void AppModel::publishCredentialAccount()
{
    const GoogleAccountSource &google = *m_deps.google;
    const bool signedIn = google.isSignedIn();
    publishGoogleAccount(signedIn, signedIn ? google.email() : std::nullopt, signedIn ? google.scopes() : QSet<QString>());
}

// ---- Account reset ----

QCoro::Task<bool> AppModel::resetAccountData()
{
    return resetAccountDataIn(QPointer<AppModel>(this));
}

QCoro::Task<bool> AppModel::resetAccountDataIn(QPointer<AppModel> self)
{
    // Running work of the old account first, so that none of it lands afterwards.
    self->clearSearch();
    self->cancelDailyBriefs();
    self->cancelPrepWork();
    self->cancelTravelChecks();
    self->cancelDayTask();
    self->cancelRefreshFetch();

    const QString support = self->m_deps.supportDirectory;
    self->m_deps.prepNotes->clear();
    self->m_deps.directory->clear();
    // The services remove their files without a word; one that is still there
    // is tried once more here, and a failure is logged.
    bool complete = removeAccountFile(QDir(support).filePath(PrepNoteService::fileName));
    complete = removeAccountFile(QDir(support).filePath(QStringLiteral("people.json"))) && complete;
    const std::shared_ptr<SearchIndex> index = self->m_deps.searchIndex;
    const QString schedule = self->schedulePath();

    // Writes of the old account still queued for the index or the snapshot
    // carry its generation and are dropped where they wait; nothing new is
    // queued until the transition ends.
    // The index file goes rather than its rows: that needs no free space.
    auto removingDocuments = index->removeAll();
    const bool indexEmptied = co_await std::move(removingDocuments);
    if (!self)
        co_return false;
    if (!indexEmptied)
        logGoogle(Log::Level::error, Log::Category::auth, QStringLiteral("account.index_remove_failed"));
    complete = indexEmptied && complete;
    QFuture<void> removingSchedule = QtConcurrent::run(&removeSchedule, schedule);
    co_await removingSchedule;
    if (!self)
        co_return false;
    complete = removeAccountFile(schedule) && complete;

    // The damaged files moved aside hold the old account's notes and meetings;
    // unsent reports and feedback hold its words and tags.
    const QDir supportDir(support);
    for (const QString &name :
         supportDir.entryList({QStringLiteral("*.corrupt-*.json"), QStringLiteral("search.corrupt-*.sqlite*")},
                              QDir::Files | QDir::System | QDir::Hidden))
        complete = removeAccountFile(supportDir.filePath(name)) && complete;
    ReportSpool(supportDir.filePath(ErrorReporting::spoolFolderName)).clear();

    CalendarService::clearCaches();
    GmailService::clearCaches();
    self->m_deps.alerts->reset();
    self->m_storedSchedule.reset();
    complete = self->forgetNoteEdits() && complete;
    complete = removeAccountFile(QDir(support).filePath(MorningBriefService::debugInputFileName)) && complete;
    self->forgetBriefs();

    self->forgetPrepState();
    self->forgetTravelWarnings();
    self->setGoogleProfile(std::nullopt);

    self->m_dayCache.clear();
    self->showDay(0, false);

    self->m_allMeetings.clear();
    self->setLookAhead({});
    self->reconcilePrep(self->m_allMeetings);
    auto shown = self->filtered(self->m_allMeetings);
    if (shown != self->m_meetings)
        self->setMeetings(std::move(shown));
    self->setErrorMessage(std::nullopt);
    if (complete)
        logGoogle(Log::Level::notice, Log::Category::auth, QStringLiteral("account.data_cleared"));
    co_return complete;
}

bool AppModel::removeAccountFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() && !QFileInfo(path).isSymLink())
        return true;
    if (file.remove())
        return true;
    logGoogle(Log::Level::error, Log::Category::auth, QStringLiteral("account.file_remove_failed"),
        {{QStringLiteral("file"), QFileInfo(path).fileName()}, {QStringLiteral("error"), file.errorString()}});
    return false;
}

// ---- Setters ----

void AppModel::setIsGoogleSigningIn(bool value)
{
    if (m_isGoogleSigningIn == value)
        return;
    m_isGoogleSigningIn = value;
    emit isGoogleSigningInChanged();
}

void AppModel::setGoogleSignInError(const std::optional<QString> &value)
{
    if (m_googleSignInError == value)
        return;
    m_googleSignInError = value;
    emit googleSignInErrorChanged();
}
