#pragma once

#include "App/AISessions.h"
#include "App/AgendaSnapshot.h"
#include "App/AlertCoordinating.h"
#include "App/AppLocating.h"
#include "App/ErrorReportingUser.h"
#include "App/GoogleAccountSource.h"
#include "App/LoginItemDefaulting.h"
#include "App/RepeatingTimers.h"
#include "App/SlackConnecting.h"
#include "App/UpdateRetrying.h"
#include "App/AutoPrepRetries.h"
#include "App/BriefItem.h"
#include "Models/Meeting.h"
#include "Models/NoteEdit.h"
#include "App/PrepState.h"
#include "Models/ScheduleSnapshot.h"
#include "Platform/ClockChangeSource.h"
#include "Platform/DayChangeSource.h"
#include "Platform/SleepWakeSource.h"
#include "Platform/TimeZoneChangeSource.h"
#include "Services/AI/KavriClient.h"
#include "Services/AI/PrepNoteReader.h"
#include "Services/AI/MorningBriefService.h"
#include "Services/AI/PrepNote.h"
#include "Services/Google/CalendarFetch.h"
#include "Services/Google/PeopleDirectory.h"
#include "Services/Places/TravelWarning.h"
#include "Services/Search/SearchIndex.h"
#include "Services/Search/SearchModel.h"
#include "Support/Async.h"
#include "Support/Keychain.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class NetworkWatcher;
class PrepNoteService;
class FreedMemory;
class UserDefaults;

// The one model of everything the user sees. It lives on the main thread:
// it starts the services in order, runs the tick (woken when something it
// does is due) and the 300-second refresh, keeps today's meetings, the day snapshot and the other day shown
// in the popover, and publishes each field with a change signal. Services
// never write to it; it calls them and publishes their results.
//
// Every reading of the time comes from the injected clock, and every day
// boundary from the injected time zone, so the model runs the same under a
// fake clock in tests.
class AppModel final : public QObject {
    Q_OBJECT

    Q_PROPERTY(std::optional<QString> requestedNoteID READ requestedNoteID WRITE setRequestedNoteID NOTIFY requestedNoteIDChanged)
    Q_PROPERTY(std::vector<Meeting> meetings READ meetings NOTIFY meetingsChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(std::optional<QDateTime> lastRefresh READ lastRefresh NOTIFY lastRefreshChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> googleSignInError READ googleSignInError NOTIFY googleSignInErrorChanged)
    Q_PROPERTY(std::optional<QString> slackError READ slackError NOTIFY slackErrorChanged)
    Q_PROPERTY(bool dayLoadFailed READ dayLoadFailed NOTIFY dayLoadFailedChanged)
    Q_PROPERTY(QMap<QString, QString> regenerateFailures READ regenerateFailures NOTIFY regenerateFailuresChanged)
    Q_PROPERTY(bool isGoogleSignedIn READ isGoogleSignedIn NOTIFY isGoogleSignedInChanged)
    Q_PROPERTY(std::optional<QString> googleEmail READ googleEmail NOTIFY googleEmailChanged)
    Q_PROPERTY(QSet<QString> googleScopes READ googleScopes NOTIFY googleScopesChanged)
    Q_PROPERTY(bool isGoogleSigningIn READ isGoogleSigningIn NOTIFY isGoogleSigningInChanged)
    Q_PROPERTY(std::optional<QString> slackAccount READ slackAccount NOTIFY slackAccountChanged)
    Q_PROPERTY(std::optional<SlackAccountInfo> slackInfo READ slackInfo NOTIFY slackInfoChanged)
    Q_PROPERTY(std::optional<PeopleDirectory::Person> googleProfile READ googleProfile NOTIFY googleProfileChanged)
    Q_PROPERTY(bool isSlackSigningIn READ isSlackSigningIn NOTIFY isSlackSigningInChanged)
    Q_PROPERTY(bool slackNeedsReconnect READ slackNeedsReconnect NOTIFY slackNeedsReconnectChanged)
    Q_PROPERTY(bool hasKavriKey READ hasKavriKey NOTIFY hasKavriKeyChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(int dayOffset READ dayOffset NOTIFY dayOffsetChanged)
    Q_PROPERTY(std::vector<Meeting> dayMeetings READ dayMeetings NOTIFY dayMeetingsChanged)
    Q_PROPERTY(QMap<QString, NoteEdit> noteEdits READ noteEdits NOTIFY noteEditsChanged)
    Q_PROPERTY(bool isLoadingDay READ isLoadingDay NOTIFY isLoadingDayChanged)
    Q_PROPERTY(std::optional<QString> dayNotice READ dayNotice NOTIFY dayNoticeChanged)
    Q_PROPERTY(QSet<QString> briefGeneratingDays READ briefGeneratingDays NOTIFY briefGeneratingDaysChanged)
    Q_PROPERTY(QSet<QString> briefExpandedDays READ briefExpandedDays NOTIFY briefExpandedDaysChanged)
    Q_PROPERTY(bool briefUnseen READ briefUnseen NOTIFY briefUnseenChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    // Properties: prep notes, note edits, people briefs.
    Q_PROPERTY(QMap<QString, PrepState> prep READ prep NOTIFY prepChanged)
    Q_PROPERTY(QMap<QString, std::vector<BriefItem>> personBriefs READ personBriefs NOTIFY personBriefsChanged)
    Q_PROPERTY(QSet<QString> unsavedNotes READ unsavedNotes NOTIFY unsavedNotesChanged)

    // Properties: search, travel, daily briefs.
    Q_PROPERTY(QList<SearchIndex::Hit> searchHits READ searchHits NOTIFY searchHitsChanged)
    Q_PROPERTY(std::optional<AppModel::SearchAnswer> searchAnswer READ searchAnswer NOTIFY searchAnswerChanged)
    Q_PROPERTY(QMap<QString, TravelWarning> travelWarnings READ travelWarnings NOTIFY travelWarningsChanged)
    Q_PROPERTY(QMap<QString, DailyBrief> briefsByDay READ briefsByDay NOTIFY briefsByDayChanged)

public:
    // Loads the meetings between two instants for an account address (as
    // published, not lower-cased); throws only when nothing could be read.
    using DayFetcher = std::function<QCoro::Task<CalendarFetch>(QDateTime from, QDateTime to,
                                                                std::optional<QString> account, Async::CancelToken token)>;
    // The calendar fetch of a window from every visible calendar (or the primary one).
    using CalendarFetcher = std::function<QCoro::Task<CalendarFetch>(QDateTime from, QDateTime to, bool allCalendars,
                                                                     Async::CancelToken token)>;

    // Everything the model reaches outside itself. standard() gives the app's
    // own; tests replace what they need. Anything left empty takes the standard one.
    struct Dependencies {
        std::shared_ptr<Async::Clock> clock;
        // The user's time zone ("the current calendar"): read when the model is
        // made and again when the time-zone source reports a change, never per use.
        std::function<QTimeZone()> timeZone;
        UserDefaults *defaults = nullptr;
        std::optional<Keychain> keychain; // the desktop keyring when empty
        // The folder of schedule.json and notes.json.
        QString supportDirectory;
        std::shared_ptr<GoogleAccountSource> google;
        CalendarFetcher calendar;
        PeopleDirectory *directory = nullptr;
        // Other days; the default reads the calendar, adds the account to
        // Google links and fills names and photos from the directory.
        DayFetcher dayFetcher;

        std::shared_ptr<AlertCoordinating> alerts;
        // The search index (the app's own over "search.sqlite").
        std::shared_ptr<SearchIndex> searchIndex;
        // The prep-note service (the app's own over "prepnotes.json").
        PrepNoteService *prepNotes = nullptr;
        std::shared_ptr<SlackConnecting> slack;
        std::shared_ptr<AISessions> ai;
        std::shared_ptr<ErrorReportingUser> errorReporting;
        std::shared_ptr<UpdateRetrying> updater;
        std::shared_ptr<LoginItemDefaulting> loginItem;
        std::shared_ptr<AppLocating> appLocation;

        std::shared_ptr<RepeatingTimers> timers;
        std::shared_ptr<SleepWakeSource> wake;
        std::shared_ptr<DayChangeSource> dayChange;
        std::shared_ptr<ClockChangeSource> clockChange;
        std::shared_ptr<TimeZoneChangeSource> timeZoneChange;
        std::shared_ptr<NetworkWatcher> network;

        // Collaborators: prep notes, note edits, people briefs.
        // The reader of a meeting for the people briefs; PrepNoteService::reader when empty.
        std::function<QCoro::Task<PrepNoteReader>(Meeting)> prepReader;
        // The language-model client of the people briefs; the configured AI server's when empty.
        std::function<std::optional<KavriClient>()> kavriClient;
        // One attendee's brief; AttendeeBriefService::brief with the signed-in account's lookups when empty.
        std::function<QCoro::Task<AttendeeBrief>(Attendee, Meeting, PrepNoteReader, QString language,
                                                 bool gmailAllowed, KavriClient, Async::Context)>
            attendeeBrief;

        // Collaborators: search, travel, daily briefs.
        // Makes a day's daily brief from the day, its meetings and the prep
        // texts by meeting id; never throws (a failure comes back as the empty
        // reason). The default is the daily-brief generator with the settings'
        // language-model client, the user's directory entry and mail.
        using BriefBuilder = std::function<QCoro::Task<MorningBriefService::Generated>(
            QDateTime day, std::vector<Meeting> meetings, MorningBriefService::PrepTexts prepTexts,
            Async::Context context)>;
        BriefBuilder briefBuilder;
        // The travel warnings of a list of meetings, by the later meeting's id;
        // never throws. The default is the app's travel planner.
        using TravelBuilder = std::function<QCoro::Task<std::map<QString, TravelWarning>>(std::vector<Meeting> meetings)>;
        TravelBuilder travelBuilder;
        // The language model that answers search questions, read at every
        // question; null when no AI server is configured. The default is the
        // settings' language-model client.
        std::function<std::shared_ptr<SearchModel>()> searchModel;
        // Whether the desktop asks for quiet now (display asleep, screen
        // locked, do-not-disturb): a daily brief then posts no notification.
        // The default answers no.
        std::function<bool()> systemQuiet;
    };

    // One entry of the other-day cache: the unfiltered meetings, when they were
    // fetched (wall clock) and the fetch's stale-calendar notice.
    struct DayCacheEntry {
        QDateTime fetched;
        std::vector<Meeting> meetings;
        std::optional<QString> notice;
    };

    // How soon the tick looks again at something due that was held back (an
    // alert while the screen is locked, an account change under way).
    static constexpr int tickSeconds = 5;
    static constexpr int refreshSeconds = 300;
    static constexpr qint64 lookAheadSeconds = 5400;
    static constexpr int maxDayOffset = 366;
    static constexpr qint64 dayCacheFreshSeconds = 300;
    static constexpr qint64 searchRetentionSeconds = 31622400;
    static constexpr qint64 networkRefreshAfterSeconds = 60;
    // The longest the user waits, on the model's clock, for a refresh's
    // schedule, another day's meetings or an answer to a question before the
    // wait ends as timed out: a server that hangs is reported as such within
    // it, well before the requests' own limits would end them.
    static constexpr int refreshWaitSeconds = 40;
    static constexpr int answerWaitSeconds = 45;
    static inline const QString slackTokenKey = QStringLiteral("slack.userToken");
    static inline const QString legacyKavriKey = QStringLiteral("kavri.apiKey");
    static inline const QString legacyKavriBaseURL = QStringLiteral("kavri.baseURL");
    static inline const QString slackAccountLabelKey = QStringLiteral("slack.accountLabel");
    static inline const QString slackAccountInfoKey = QStringLiteral("slack.accountInfo");
    static inline const QString accountLastRefKey = QStringLiteral("account.lastRef");
    // Set before the data of an account that leaves is wiped and removed once
    // the wipe is done: "switch" (another account comes in) or "signOut" (the
    // credential goes too). A start that finds it finishes the wipe first.
    static inline const QString accountWipePendingKey = QStringLiteral("account.wipePending");
    // An account's data that could not be wiped is tried again this often.
    static constexpr qint64 wipeRetrySeconds = 60;

    // Sets every field to its initial value and does nothing else: no timers,
    // no tasks, no reads of settings or files.
    explicit AppModel(Dependencies dependencies);
    ~AppModel() override;

    // The app's own collaborators, and inactive stand-ins for those not built
    // yet or built above the model (the alerts: the process entry's AppDelegate
    // makes the app's one model with them).
    static Dependencies standard();
    // The app's one model. The process entry makes it (handing it the alerts,
    // which sit above the model) and registers it here; views reach it
    // through shared(). Without a registered model, shared() makes one with
    // the standard dependencies.
    static AppModel &shared();
    static void setShared(AppModel *model);

    // The one-time start-up: settings defaults, login item, legacy credential,
    // search index, Slack and brief state, alert hooks, timers, system
    // events, network watcher, then the sign-in state and the first refresh.
    void start();

    // Tick and refresh.
    // One step of the model's clock. Once started, the model runs it when
    // something it does is due: the next minute (the views' clock), the next
    // midnight, the next alert, the next automatic prep note or retry, the
    // daily brief's time, a retry of an unsaved note or an undone wipe.
    void tick();
    // When the next tick is due, seen from `now`: never later than the next
    // minute boundary.
    QDateTime nextTickDue(const QDateTime &now) const;
    // When the armed tick wakes; invalid when none is armed.
    const QDateTime &tickWakeAt() const { return m_tickWakeAt; }
    // One refresh of today's meetings; requests during a refresh coalesce into one re-run.
    QCoro::Task<void> refresh();
    // The network came back at `now`.
    void networkRestored(const QDateTime &now);
    // Re-applies the declined filter to today, the look-ahead and the shown
    // day without a fetch; runs whenever that setting is written.
    void settingsChanged();

    // Days.
    // Shows the day `offset` days from today (clamped to a year either way).
    void showDay(int offset, bool forceReload = false);
    // Reloads the calendar list, then the shown day (a refresh for today).
    QCoro::Task<void> refreshDisplayedDay();
    // The start of the shown day in the user's time zone.
    QDateTime displayedDay() const;
    // No meeting of today known, no refresh ever succeeded, none running, and a message shown.
    bool todayLoadFailed() const;
    static bool todayLoadFailed(const std::optional<QDateTime> &lastRefresh, bool isRefreshing, bool hasError);

    // Blocks until the file writes started so far (the day snapshot, the
    // note edits) are on disk (at quit, at an account's wipe).
    static void waitForFileWrites();

    // The number of entries in each of the model's lists, maps and task
    // books, by name: what a long run watches to see that none keeps growing.
    std::vector<std::pair<QString, qsizetype>> structureSizes() const;

    // Filters.
    // Drops meetings the user declined while "calendar.skipDeclined" is on.
    std::vector<Meeting> filtered(const std::vector<Meeting> &meetings) const;
    struct Split {
        std::vector<Meeting> today;
        std::vector<Meeting> ahead;
    };
    // Meetings starting before dayEnd, and the others, each in input order.
    static Split splitLookAhead(const std::vector<Meeting> &meetings, const QDateTime &dayEnd);

    // Google account.
    // Publishes the sign-in state, the address and the granted scopes of the Google account.
    void publishGoogleAccount(bool signedIn, const std::optional<QString> &email, const QSet<QString> &scopes);

    // Account generation.
    // Raised when an account transition (a switch to another account, a
    // sign-out, a sign-in) begins and again when it ends. Every piece of work
    // carries the generation it started under, and what it writes or
    // publishes is refused unless that generation is still the current one
    // and no transition runs. Nothing new starts during a transition.
    quint64 accountGeneration() const { return m_accountGeneration; }
    bool isInAccountTransition() const { return m_accountTransition; }
    // Whether work started under `generation` may still write and publish.
    bool generationHolds(quint64 generation) const
    {
        return generation == m_accountGeneration && !m_accountTransition;
    }

    // Operations: prep notes, note edits, people briefs.
    // The version tag a prep note of the meeting must carry to be current.
    static QString prepVersionTag(const Meeting &meeting);
    static inline const QString noteEditsFileName = QStringLiteral("notes.json");
    // The edits that could not be written to notes.json (a full disk), kept
    // beside it and taken back at the next start: meeting id to edit, or
    // null where the edit was removed.
    static inline const QString pendingNoteEditsFileName = QStringLiteral("notes.pending.json");
    // Left when the app ended with edits that neither notes.json nor the side
    // file could take (it needs no room but a name): the next start tells the
    // user that words were lost.
    static inline const QString lostNoteEditsFileName = QStringLiteral("notes.lost");
    // The newest edits, one line each ({"<meeting id>": edit or null}),
    // appended on the main thread as they are saved and emptied once
    // notes.json holds them: a process killed before the file queue has
    // written notes.json loses none of them. The next start takes them back.
    static inline const QString noteJournalFileName = QStringLiteral("notes.journal");
    // The journal's entries in order; a line that does not decode (torn, or
    // damaged) is skipped.
    static std::vector<std::pair<QString, std::optional<NoteEdit>>> decodeNoteJournal(const QByteArray &bytes);
    // An edit that could not be written is tried again this often.
    static constexpr qint64 noteWriteRetrySeconds = 30;
    // The content of notes.json: meeting id to edit. Strict: one edit that
    // does not decode fails the whole file (DecodingError).
    static std::map<QString, NoteEdit> decodeNoteEdits(const JSONReader &reader);
    static constexpr qint64 noteEditKeepSeconds = 183 * 86400;
    static constexpr qint64 autoPrepWindowSeconds = 900;

    // Prep-note state by meeting id, and the people rows by meeting id.
    const QMap<QString, PrepState> &prep() const { return m_prep; }
    const QMap<QString, std::vector<BriefItem>> &personBriefs() const { return m_personBriefs; }

    // Starts a prep note of the meeting (at most one generation per meeting
    // runs); includePeople also starts its people briefs.
    void generatePrep(const Meeting &meeting, bool force, bool includePeople, bool automatic);
    // Seconds from now to the meeting's booked automatic retry (negative when
    // overdue); none without one.
    std::optional<qint64> prepRetryWait(const Meeting &meeting, const QDateTime &now) const;
    // Forgets every prep note, people brief, failure and retry; the user's note edits stay.
    void clearPrepNotes();
    // Stores the user's edit of a meeting's note (or forgets it when the text
    // is back to the generated one) and writes notes.json. An edit belongs to
    // the account generation it was typed under (accountGeneration() when the
    // editor opened): once another account's transition has begun, it is
    // dropped with the old account's data and never reaches the next one.
    void saveNote(const Meeting &meeting, const QString &base, const QString &text, quint64 generation);
    // The same, typed under the current generation.
    void saveNote(const Meeting &meeting, const QString &base, const QString &text);
    // Prepares the note of the meeting the popover shows as next up.
    void prepareNextUp(const Meeting &meeting);
    // The meetings whose automatic retry is due and still wanted, in alert-key order.
    std::vector<Meeting> takePrepRetries(const QDateTime &now);
    // Starts the people briefs of a meeting whose card is shown, when it has none yet.
    void ensurePersonBriefs(const Meeting &meeting);
    // The retry book, for the views and tests.
    const AutoPrepRetries &autoPrepRetries() const { return m_autoPrepRetries; }
    // Meetings whose latest edit (or its removal) is not in notes.json yet:
    // the write failed and is tried again. Published.
    const QSet<QString> &unsavedNotes() const { return m_unsavedNotes; }
    // Writes the note edits that are not on disk yet: to notes.json, else to
    // the side file. Whenever a retry is due.
    void saveUnsavedNotes();
    // Blocks until the note writes queued so far have ended, and takes in
    // their outcome (which edits are saved) at once.
    void waitForNoteWrites();
    // Before a quit the user asked for: writes the unsaved edits at once,
    // after the queued writes; whether every edit is now kept on disk (in
    // notes.json or the side file).
    bool keepNotesNow();
    // How the app ends, whatever ends it: waits for the queued writes, writes
    // what is still unsaved, and from then on writes every later edit (an
    // editor ending at quit) before going on. Edits that no file could take
    // are logged and noted for the next start.
    void saveNotesAtQuit();
    // The text the next start shows when edits were lost at the end before.
    static QString noteEditsLostText();
    // Tests: a function run on the file queue before each note write (to hold
    // a write while the test goes on); empty for none.
    static void setNoteWriteProbeForTesting(std::function<void()> probe);

    // Operations: search, travel, daily briefs.
    // The answer card of a search question.
    struct SearchAnswer {
        // The query as typed when the question was asked.
        QString question;
        // The answer with citation markers [n]; source n is sources[n - 1].
        std::optional<QString> text;
        // A message shown instead of an answer.
        std::optional<QString> error;
        bool isLoading = false;
        QList<SearchIndex::Hit> sources;

        bool operator==(const SearchAnswer &) const = default;
    };
    // Results are searched this long after the last keystroke.
    static constexpr std::chrono::milliseconds searchDebounce{150};
    static constexpr int searchLimit = 20;
    // A failed automatic daily brief is tried again no sooner than this.
    static constexpr qint64 briefRetrySeconds = 600;
    // Automatic daily briefs started before this hour may notify.
    static constexpr int briefNotifyBeforeHour = 11;

    // The search field changed: searches the text after a short pause.
    void updateSearch(const QString &text);
    // Asks the language model to answer the search field's text from the user's records.
    void askKavri();
    // Empties the search field, its results and answer, cancelling their tasks.
    void clearSearch();
    // Writes a meeting's prep note to the search index.
    void indexPrepNote(const PrepNote &note, const Meeting &meeting);
    // Writes a day's brief to the search index (nothing for a brief without summary).
    void indexBrief(const DailyBrief &brief, const QDateTime &day);

    // Today's brief, if any.
    std::optional<DailyBrief> dailyBrief() const;
    // The brief of the day that holds `date`, if any.
    std::optional<DailyBrief> brief(const QDateTime &date) const;
    // Starts making the brief of the day that holds `date` from its meetings;
    // nothing while signed out or while that day's brief is being made. The
    // returned task tells whether its brief was stored.
    std::optional<Async::Shared<bool>> generateBrief(const QDateTime &date, std::vector<Meeting> meetings, bool notify);
    // The brief button: opens or closes the day's card, making the brief when there is none.
    void toggleBrief(const QDateTime &date, const std::vector<Meeting> &meetings);
    // The user has seen today's brief.
    void markBriefSeen();

    const QList<SearchIndex::Hit> &searchHits() const { return m_searchHits; }
    const std::optional<SearchAnswer> &searchAnswer() const { return m_searchAnswer; }
    const QMap<QString, TravelWarning> &travelWarnings() const { return m_travelWarnings; }
    const QMap<QString, DailyBrief> &briefsByDay() const { return m_briefsByDay; }

    // Operations: Google and Slack accounts.
    // Starts the browser sign-in of a Google account; nothing while one runs.
    // A different account than the one whose data the app holds wipes that
    // data before the new address is published.
    void signInWithGoogle();
    // Gives up the running Google sign-in (it ends without an error text).
    void cancelGoogleSignIn();
    // Publishes the signed-out state at once, then wipes the account's data
    // and forgets the credential.
    void signOutGoogle();
    // Starts a Slack sign-in through the relay; nothing while one runs.
    void signInWithSlack();
    // Gives up the running Slack sign-in (it ends without an error text).
    void cancelSlackSignIn();
    // Forgets the Slack connection now; the token is revoked at Slack in the background.
    void disconnectSlack();

    // Published state.
    // The agenda: today's meetings and the look-ahead, the other day shown,
    // the time and per meeting its prep state, note edit, people and travel
    // warning, in one value. agendaChanged() is sent only when it differs.
    const AgendaSnapshot &agenda() const { return m_agenda; }
    const std::optional<QString> &requestedNoteID() const { return m_requestedNoteID; }
    void setRequestedNoteID(const std::optional<QString> &id);
    const std::vector<Meeting> &meetings() const { return m_meetings; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QDateTime> &lastRefresh() const { return m_lastRefresh; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &googleSignInError() const { return m_googleSignInError; }
    const std::optional<QString> &slackError() const { return m_slackError; }
    bool dayLoadFailed() const { return m_dayLoadFailed; }
    const QMap<QString, QString> &regenerateFailures() const { return m_regenerateFailures; }
    // The login item and the app's location the model was given (the settings window's login switch uses them).
    const std::shared_ptr<LoginItemDefaulting> &loginItem() const { return m_deps.loginItem; }
    const std::shared_ptr<AppLocating> &appLocation() const { return m_deps.appLocation; }
    // The alert coordinator the model drives (the settings window's test alert).
    const std::shared_ptr<AlertCoordinating> &alerts() const { return m_deps.alerts; }
    bool isGoogleSignedIn() const { return m_isGoogleSignedIn; }
    const std::optional<QString> &googleEmail() const { return m_googleEmail; }
    const QSet<QString> &googleScopes() const { return m_googleScopes; }
    bool isGoogleSigningIn() const { return m_isGoogleSigningIn; }
    const std::optional<QString> &slackAccount() const { return m_slackAccount; }
    const std::optional<SlackAccountInfo> &slackInfo() const { return m_slackInfo; }
    const std::optional<PeopleDirectory::Person> &googleProfile() const { return m_googleProfile; }
    bool isSlackSigningIn() const { return m_isSlackSigningIn; }
    bool slackNeedsReconnect() const { return m_slackNeedsReconnect; }
    bool hasKavriKey() const { return m_hasKavriKey; }
    const QDateTime &now() const { return m_now; }
    int dayOffset() const { return m_dayOffset; }
    const std::vector<Meeting> &dayMeetings() const { return m_dayMeetings; }
    const QMap<QString, NoteEdit> &noteEdits() const { return m_noteEdits; }
    bool isLoadingDay() const { return m_isLoadingDay; }
    const std::optional<QString> &dayNotice() const { return m_dayNotice; }
    const QSet<QString> &briefGeneratingDays() const { return m_briefGeneratingDays; }
    const QSet<QString> &briefExpandedDays() const { return m_briefExpandedDays; }
    bool briefUnseen() const { return m_briefUnseen; }
    const QString &searchQuery() const { return m_searchQuery; }
    bool isSearching() const { return m_isSearching; }

    // Meetings that start after today's midnight within the refresh's look-ahead (declined ones hidden).
    const std::vector<Meeting> &soonAfterMidnight() const { return m_soonAfterMidnight; }
    // Today's fetched meetings before the declined filter.
    const std::vector<Meeting> &allMeetings() const { return m_allMeetings; }
    // The start of the day the per-day state belongs to.
    const QDateTime &currentDay() const { return m_currentDay; }
    bool isStarted() const { return m_started; }
    // The settings the model reads (the views' switches read the same ones).
    UserDefaults &defaults() const { return *m_deps.defaults; }
    // The user's time zone, in which the model cuts days.
    QTimeZone timeZone() const { return zone(); }
    // The clock the model reads; the views' own delays (a note's autosave) follow it too.
    const std::shared_ptr<Async::Clock> &clock() const { return m_deps.clock; }

signals:
    void agendaChanged();
    void requestedNoteIDChanged();
    void meetingsChanged();
    void isRefreshingChanged();
    void lastRefreshChanged();
    void errorMessageChanged();
    void googleSignInErrorChanged();
    void slackErrorChanged();
    void dayLoadFailedChanged();
    void regenerateFailuresChanged();
    void isGoogleSignedInChanged();
    void googleEmailChanged();
    void googleScopesChanged();
    void isGoogleSigningInChanged();
    void slackAccountChanged();
    void slackInfoChanged();
    void googleProfileChanged();
    void isSlackSigningInChanged();
    void slackNeedsReconnectChanged();
    void hasKavriKeyChanged();
    void nowChanged();
    void dayOffsetChanged();
    void dayMeetingsChanged();
    void noteEditsChanged();
    void isLoadingDayChanged();
    void dayNoticeChanged();
    void briefGeneratingDaysChanged();
    void briefExpandedDaysChanged();
    void briefUnseenChanged();
    void searchQueryChanged();
    void isSearchingChanged();
    // Signals: prep notes, note edits, people briefs.
    void prepChanged();
    void personBriefsChanged();
    void unsavedNotesChanged();

    // Signals: search, travel, daily briefs.
    void searchHitsChanged();
    void searchAnswerChanged();
    void travelWarningsChanged();
    void briefsByDayChanged();

    // Signals: Google and Slack accounts.
    // An account transition began (a switch to another account, a sign-out,
    // the finish of a wipe left undone): whatever shows the leaving
    // account's data closes, as the alert panels do.
    void accountTransitionBegan();

private:
    // Start-up.
    static QCoro::Task<void> indexStartup(QPointer<AppModel> self, std::shared_ptr<SearchIndex> index, QDateTime cutoff);
    static QCoro::Task<void> keychainStartup(QPointer<AppModel> self, Keychain keychain);
    // The first step of the account queue: reads the credential, finishes a
    // wipe that an earlier run left undone (or that a credential of another
    // account than the data's calls for) before anything of an account is
    // read, indexed or shown, then loads the account's data and publishes it.
    static QCoro::Task<void> credentialStartup(QPointer<AppModel> self);
    // Restores the day snapshot, then refreshes.
    static QCoro::Task<void> scheduleStartup(QPointer<AppModel> self);
    // The account's own files at start: note edits, the search index's
    // pruning and notes, the stored daily briefs.
    void loadAccountData();
    void slackTokenInvalid(const std::optional<QString> &code, const QString &tokenRef);
    void openNoteFromAlert(const QString &meetingID);
    // Runs action on this model from a new main-thread task, after whatever runs now.
    void later(std::function<void(AppModel &)> action);
    void requestRefresh();
    // Arms the tick's wake for nextTickDue(), unless one is armed for that time or earlier.
    void scheduleTick();
    // The same on a later pass of the event loop, once for a burst of changes.
    void scheduleTickLater();
    static QCoro::Task<void> tickAfter(QPointer<AppModel> self, std::shared_ptr<Async::Clock> clock,
                                       std::chrono::milliseconds wait, Async::CancelToken token);
    // The machine's time zone changed: the zone is read again, then the day is looked at and refreshed.
    void timeZoneChanged();
    // Tells the user of a settings file that was moved aside, once: at start,
    // or while the app runs (the settings it held were saved again).
    void postSettingsDamage(bool whileRunning);

    // Account transitions (AppModelGoogle.cpp).
    // One step of the account queue: sign-ins, sign-outs and switches run one
    // after another, so that none ends inside another's wipe.
    using AccountStep = std::function<QCoro::Task<void>(QPointer<AppModel>)>;
    void enqueueAccountStep(AccountStep step);
    static QCoro::Task<void> runAccountSteps(QPointer<AppModel> self);
    // Moves to a new generation; work of the old one is refused from here on.
    void advanceAccountGeneration();
    // Starts a transition (a new generation, nothing starts until it ends).
    void beginAccountTransition();
    // Ends the transition begun under `generation` with a new generation;
    // false (and nothing changes) when another transition began since.
    bool endAccountTransition(quint64 generation);
    // The account as the services tag their work: the address and the
    // generation, so that work of one generation never passes as another's.
    QString accountTag() const;

    // Refresh.
    static QCoro::Task<void> refreshIn(QPointer<AppModel> self);
    void finishRefresh();
    void refreshFailed(const std::exception_ptr &error);

    // Days.
    static QCoro::Task<void> restoreScheduleIn(QPointer<AppModel> self, QDateTime now);
    QCoro::Task<void> restoreSchedule(QDateTime now);
    void storeSchedule(const QDateTime &day);
    void clearDayError();
    static QCoro::Task<void> loadDayIn(QPointer<AppModel> self, QDateTime day, std::optional<QString> account,
                                       Async::CancelToken token, quint64 generation);
    // Cancels the running other-day load; the loading flag falls when no load follows.
    void cancelDayTask();
    void cancelRefreshFetch();
    QCoro::Task<CalendarFetch> defaultDayFetch(QDateTime from, QDateTime to, std::optional<QString> account,
                                               Async::CancelToken token);
    static QCoro::Task<CalendarFetch> defaultDayFetchIn(CalendarFetcher calendar, PeopleDirectory *directory, bool all,
                                                        QDateTime from, QDateTime to, std::optional<QString> account,
                                                        Async::CancelToken token);
    QString schedulePath() const;

    // Time.
    QTimeZone zone() const;
    QDateTime startOfDay(const QDateTime &instant) const;
    QDateTime addDays(const QDateTime &dayStart, int days) const;
    QString dayKey(const QDateTime &instant) const;

    // The agenda.
    AgendaSnapshot makeAgenda() const;
    // Makes the agenda anew from the fields; announces it when it differs.
    void publishAgenda();
    // The minute's wake: only the agenda's clock moved, and the lists stay as
    // they were published.
    void publishNow();

    // Setters that announce a change.
    static void fillEmpty(Dependencies &dependencies);
    void setMeetings(std::vector<Meeting> meetings);
    void setSoonAfterMidnight(std::vector<Meeting> meetings);
    // The look-ahead as fetched; what passes the declined filter is published.
    void setLookAhead(std::vector<Meeting> meetings);
    // A setting was written, by the settings window or anyone else.
    void settingWritten(const QString &key);
    void setDayMeetings(std::vector<Meeting> meetings);
    void setErrorMessage(const std::optional<QString> &message);
    void setIsRefreshing(bool value);
    void setLastRefresh(const std::optional<QDateTime> &value);
    void setNow(const QDateTime &value);
    void setDayOffset(int value);
    void setIsLoadingDay(bool value);
    void setDayLoadFailed(bool value);
    void setDayNotice(const std::optional<QString> &value);
    void setGoogleProfile(const std::optional<PeopleDirectory::Person> &value);
    void setHasKavriKey(bool value);
    void setSlackState(const std::optional<QString> &account, const std::optional<SlackAccountInfo> &info);

    // Prep notes, note edits, automatic prep, people briefs (AppModelPrep*.cpp, AppModelNotes.cpp).
    // Reads the user's note edits from notes.json, dropping old ones.
    void loadNoteEdits();
    // The prep-note text of a meeting, for alerts.
    std::optional<QString> prepText(const QString &meetingID) const;
    // Drops prep state of meetings that changed or disappeared.
    void reconcilePrep(const std::vector<Meeting> &meetings);
    // Publishes the cached prep notes of the meetings (today's when none are given).
    QCoro::Task<void> loadCachedPrepNotes(std::optional<std::vector<Meeting>> meetings);
    // Forgets automatic prep retries of meetings before this time; every retry without one.
    void resetPrepRetries(const std::optional<QDateTime> &keepingAfter);
    // Starts automatic prep notes for meetings that start soon, and the due retries.
    void autoPrepIfNeeded(const QDateTime &now);
    // Makes every pending automatic prep retry due now.
    void bringPrepRetriesForward(const QDateTime &now);
    // Removes every prep entry in the failed state (an AI server became available).
    void dropFailedPrep();
    // Cancels every prep-note and people-brief task; what a meeting shows is left to the caller.
    void cancelPrepTasks();
    // Account reset: cancelPrepTasks(), and forgets the versions of the meetings seen so far.
    void cancelPrepWork();
    // Account reset: forgets people briefs, automatic prep attempts and retries,
    // prep states and regeneration failures.
    void forgetPrepState();
    // Account reset: forgets the note edits and deletes notes.json and the
    // side file of unsaved edits; false when a file is still there.
    bool forgetNoteEdits();
    // Re-authentication: cancels every prep-note and people-brief task; a
    // meeting left loading gets back the state it had before.
    void stopPrepTasks();

    // Generation (AppModelPrep.cpp).
    static QCoro::Task<void> generatePrepIn(QPointer<AppModel> self, Meeting meeting, bool force, bool automatic,
                                            QString tag, QDateTime started, Async::CancelToken token,
                                            quint64 generation);
    static QCoro::Task<void> clearPrepNotesIn(QPointer<AppModel> self);
    void prepSucceeded(const Meeting &meeting, const PrepNote &note, qint64 ms);
    void prepFailed(const Meeting &meeting, bool force, bool automatic, const std::exception_ptr &error, qint64 ms);
    // A run that ends without publishing: when it is still the meeting's
    // current run, the meeting gets back its state from before the run.
    void settleDiscardedPrep(const QString &meetingID, const Async::CancelToken &token);
    void dropStalePrep(const std::vector<Meeting> &meetings, const QDateTime &now);
    // Forgets the run of a meeting once it has ended, if it is still the meeting's latest.
    void finishPrepTask(const QString &meetingID, const Async::CancelToken &token);
    // Drops prep states, people lists and failure notices of meetings no list on
    // show holds and no run or retry needs: they are read again from the note
    // store when their day is shown, so weeks of days do not pile up.
    void prunePrepState();
    void setPrep(const QString &meetingID, std::optional<PrepState> state);
    void setPersonBriefs(const QString &meetingID, std::optional<std::vector<BriefItem>> rows);
    void setRegenerateFailure(const QString &meetingID, std::optional<QString> text);
    void forgetRetriesOf(const QString &alertKey);

    // Note edits (AppModelNotes.cpp).
    void rebaseEdit(const QString &meetingID, const QString &newText);
    void writeNoteEdits();
    QString noteEditsPath() const;
    static QString noteEditsUnreadableText();
    // Reads an unreadable notes.json again and takes its edits back in;
    // true while it still cannot be read.
    bool recoverNoteEdits();
    QString pendingNoteEditsPath() const;
    // Takes back the edits of the side file; whether there were any.
    bool takePendingNoteEdits();
    // Appends the edit of the meeting as it stands (or its removal) to the journal.
    void journalNoteEdit(const QString &meetingID);
    // Empties the journal (notes.json holds every edit), or closes and removes it.
    void clearNoteJournal(bool remove = false);
    // Takes back the journal's edits; whether any changed the edits.
    bool takeNoteJournal();
    // Publishes which edits are not on disk; while there are any, they are
    // kept in the side file and the write is tried again.
    void updateUnsavedNotes();
    void setUnsavedNotes(QSet<QString> ids);
    // The state the note writes on the file queue share with the model.
    struct NoteWrites;
    NoteWrites &noteWrites();
    // Runs work on the file queue, after the work queued before it (AppModelDay.cpp).
    static void queueFileWork(std::function<void()> work);
    // Runs a note file operation on the file queue, or at once (after the
    // queue has ended) from quit on.
    void runNoteFileWork(std::function<void()> work);
    // Publishes what the writes that ended have saved.
    void takeNoteWriteOutcomes();
    // The tick: writes the unsaved edits again when that is due.
    void retryNoteWriteIfDue(const QDateTime &now);

    // People briefs (AppModelPeople.cpp).
    void startPersonBriefs(const Meeting &meeting, bool force);
    std::optional<std::vector<AttendeeBrief>> finishedPersonBriefs(const QString &meetingID) const;
    static QCoro::Task<void> personBriefsIn(QPointer<AppModel> self, Meeting meeting, bool force,
                                            Async::CancelToken token, quint64 generation);
    static QCoro::Task<void> personBriefsRun(QPointer<AppModel> self, Meeting meeting, bool force,
                                             Async::CancelToken token, quint64 generation);
    void finishPersonBriefTask(const QString &meetingID, const Async::CancelToken &token);

    // Search, travel, daily briefs (AppModelSearch.cpp, AppModelTravel.cpp, AppModelBrief.cpp).
    // Adds the user's notes of these meetings to the search index.
    void indexNotes(const QStringList &meetingIDs);
    // Indexes the meetings for search; with a window, removes meeting documents in it that are gone.
    void index(const std::vector<Meeting> &meetings, const std::optional<std::pair<QDateTime, QDateTime>> &window);
    // Starts the travel check of a published list.
    void checkTravel(const std::vector<Meeting> &meetings, const std::vector<Meeting> &old);
    // Restores the stored daily briefs.
    void loadStoredBrief();
    // Starts today's daily brief when it is due.
    void maybeGenerateMorningBrief(const QDateTime &now);
    // Whether today's brief has a summary the user has not seen.
    void updateBriefUnseen(const QDateTime &now);
    // Cancels every daily-brief task; their results are dropped.
    void cancelDailyBriefs();
    // Account reset: cancels every travel check.
    void cancelTravelChecks();
    // Account reset: forgets the daily briefs, their expansion, the checked day,
    // the unseen dot and the stored "brief.today" and "brief.seenDay".
    void forgetBriefs();
    // Account reset: forgets the travel warnings.
    void forgetTravelWarnings();

    // Tests reach the private indexing and brief hooks through this.
    friend struct AppModelSearchPeer;
    friend struct AppModelViewPeer;

    static QCoro::Task<void> searchIn(QPointer<AppModel> self, Async::CancelToken token, QString query);
    static QCoro::Task<void> answerIn(QPointer<AppModel> self, Async::CancelToken token, QString question,
                                      std::shared_ptr<SearchModel> model);
    // The index writes carry the account generation they were made under; the
    // index drops them once it holds another.
    static QCoro::Task<void> indexMeetingsIn(std::shared_ptr<SearchIndex> index, QList<SearchIndex::Doc> docs,
                                             std::optional<std::pair<QDateTime, QDateTime>> window, quint64 generation);
    static QCoro::Task<void> indexNotesIn(std::shared_ptr<SearchIndex> index,
                                          std::vector<std::pair<QString, std::optional<NoteEdit>>> notes,
                                          QHash<QString, QDateTime> loadedStarts, quint64 generation);
    static QCoro::Task<void> upsertIn(std::shared_ptr<SearchIndex> index, QList<SearchIndex::Doc> docs,
                                      quint64 generation);
    std::shared_ptr<SearchModel> searchModel() const;
    void setSearchQuery(const QString &value);
    void setIsSearching(bool value);
    void setSearchHits(const QList<SearchIndex::Hit> &value);
    void setSearchAnswer(const std::optional<SearchAnswer> &value);

    struct TravelCheck {
        std::vector<Meeting> meetings;
        qsizetype legs = 0;
        QSet<QString> ids;
        QString dayKey;
        // The day key of the time the check started.
        QString startDay;
        std::optional<QString> account;
        quint64 generation = 0;
    };
    static QCoro::Task<void> travelIn(QPointer<AppModel> self, Async::CancelToken token, TravelCheck check);
    Dependencies::TravelBuilder travelBuilder() const;
    // The warnings without those of these meetings, merged with `found` (which wins).
    void replaceTravelWarnings(const QSet<QString> &ids, const std::map<QString, TravelWarning> &found);
    // The travel signature of a list: what decides whether it needs a new check.
    static QStringList travelSignature(const std::vector<Meeting> &meetings);

    struct BriefRun {
        QString key;
        QDateTime date;
        std::vector<Meeting> meetings;
        MorningBriefService::PrepTexts prepTexts;
        bool notify = false;
        bool isToday = false;
        // The day key of the time the run started.
        QString startDay;
        int generation = 0;
        std::optional<QString> account;
        quint64 accountGeneration = 0;
    };
    static QCoro::Task<bool> briefIn(QPointer<AppModel> self, Async::CancelToken token, BriefRun run);
    static QCoro::Task<MorningBriefService::Generated> defaultBriefIn(
        QDateTime day, std::vector<Meeting> meetings, MorningBriefService::PrepTexts prepTexts, Async::Context context,
        PrepNoteReader::Sources sources, bool gmailAllowed, std::optional<KavriClient> client,
        MorningBriefService::Environment environment);
    Dependencies::BriefBuilder briefBuilder() const;
    // Stores a finished brief; marks today's unseen and notifies when `mark`.
    void storeBrief(const BriefRun &run, const DailyBrief &brief, bool mark);
    // Writes the briefs of the stored window under "brief.today".
    void persistBriefs();
    // A new day: forgets the briefs and card expansions of days outside the stored window.
    void dropBriefsOutsideWindow(const QDateTime &now);
    void setBriefsByDay(QMap<QString, DailyBrief> value);
    void setBriefUnseen(bool value);
    void setBriefGeneratingDays(const QSet<QString> &value);
    void setBriefExpandedDays(const QSet<QString> &value);

    // Google and Slack accounts (AppModelGoogle.cpp, AppModelSlack.cpp).
    // Recomputes whether an AI client can be built.
    void refreshAIAvailability();
    // What a change of the signed-in address brings about.
    void googleAccountChanged();
    static QCoro::Task<void> signInWithGoogleIn(QPointer<AppModel> self, bool wasSignedIn);
    static QCoro::Task<void> googleSignedIn(QPointer<AppModel> self, GoogleCredential credential, quint64 generation);
    void googleSignInFailed(const std::exception_ptr &error, bool wasSignedIn);
    static QCoro::Task<void> signOutGoogleIn(QPointer<AppModel> self, std::shared_ptr<GoogleAccountSource> google,
                                             quint64 generation);
    // Wipes every piece of per-account data the model and the services hold;
    // true when nothing of it is left on disk either.
    QCoro::Task<bool> resetAccountData();
    static QCoro::Task<bool> resetAccountDataIn(QPointer<AppModel> self);
    // Removes a file of the support folder; a failure is logged and the wipe
    // goes on. True when the file is gone.
    static bool removeAccountFile(const QString &path);

    enum class WipeReason { switched, signedOut };
    // The wipe an earlier step (or run) left undone, if any.
    std::optional<WipeReason> pendingWipe() const;
    // Records on disk, before any of it goes, that the data must be wiped.
    void markWipePending(WipeReason reason);
    // After a complete wipe: the data on disk is now the account's with this
    // reference (none: nobody's) and no wipe is pending. False when that
    // could not be written to disk.
    bool adoptAccountData(const std::optional<QString> &ref);
    // Runs the pending wipe as a transition of its own; after a sign-out's it
    // also forgets the credential. True when it is done and the data on disk
    // belongs to the credential's account (or nobody).
    static QCoro::Task<bool> finishPendingWipe(QPointer<AppModel> self);
    // A wipe could not be completed: no account is shown, the user is told,
    // and the wipe is tried again later.
    void keepAccountOut(WipeReason reason);
    // The tick: starts the retry of an undone wipe when it is due.
    void retryWipeIfDue(const QDateTime &now);
    static QCoro::Task<void> retryWipeIn(QPointer<AppModel> self);
    // Publishes the account the credential holds.
    void publishCredentialAccount();
    void setIsGoogleSigningIn(bool value);
    void setGoogleSignInError(const std::optional<QString> &value);

    static QCoro::Task<void> signInWithSlackIn(QPointer<AppModel> self, std::shared_ptr<SlackConnecting> slack);
    // Checks a fresh token's identity, stores it and its label and account
    // record; none on success, else the failure's text.
    QCoro::Task<std::optional<QString>> storeSlackToken(QString token);
    static QCoro::Task<std::optional<QString>> storeSlackTokenIn(QPointer<AppModel> self, QString token);
    static QCoro::Task<void> forgetSlackToken(QPointer<AppModel> self, Keychain keychain,
                                              std::shared_ptr<SlackConnecting> slack, quint64 generation);
    static QCoro::Task<void> revokeQuietly(SlackService service);
    void setSlackError(const std::optional<QString> &value);
    void setIsSlackSigningIn(bool value);
    void setSlackNeedsReconnect(bool value);

    Dependencies m_deps;
    Async::CancelToken m_lifetime; // cancelled when the model goes

    std::optional<QString> m_requestedNoteID;
    std::vector<Meeting> m_meetings;
    bool m_isRefreshing = false;
    std::optional<QDateTime> m_lastRefresh;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_googleSignInError;
    std::optional<QString> m_slackError;
    bool m_dayLoadFailed = false;
    QMap<QString, QString> m_regenerateFailures;
    std::optional<QString> m_dayError;
    bool m_isGoogleSignedIn = false;
    std::optional<QString> m_googleEmail;
    QSet<QString> m_googleScopes;
    bool m_isGoogleSigningIn = false;
    std::optional<QString> m_slackAccount;
    std::optional<SlackAccountInfo> m_slackInfo;
    std::optional<PeopleDirectory::Person> m_googleProfile;
    bool m_isSlackSigningIn = false;
    bool m_slackNeedsReconnect = false;
    bool m_hasKavriKey = false;
    QDateTime m_now;
    int m_dayOffset = 0;
    std::vector<Meeting> m_dayMeetings;
    QMap<QString, NoteEdit> m_noteEdits;
    bool m_isLoadingDay = false;
    std::optional<QString> m_dayNotice;
    QSet<QString> m_briefGeneratingDays;
    QSet<QString> m_briefExpandedDays;
    bool m_briefUnseen = false;
    QString m_searchQuery;
    bool m_isSearching = false;

    AgendaSnapshot m_agenda;
    std::vector<Meeting> m_allMeetings;
    std::vector<Meeting> m_soonAfterMidnight;
    // The look-ahead before the declined filter, so that a change of the
    // setting shows or hides its declined meetings without a fetch.
    std::vector<Meeting> m_allSoonAfterMidnight;
    std::map<QDateTime, DayCacheEntry> m_dayCache;
    std::optional<Async::CancelToken> m_dayTask;
    // The running refresh's fetch; cancelled when the account changes.
    std::optional<Async::CancelToken> m_refreshTask;
    bool m_started = false;
    bool m_settingsDamageWatched = false;
    bool m_refreshFailedOffline = false;
    QDateTime m_currentDay;
    // The date of m_currentDay in the zone it was cut in: a new day is a new
    // date, not a zone change that moves the day's first instant.
    QDate m_currentDate;
    std::optional<ScheduleSnapshot> m_storedSchedule;
    bool m_needsRefresh = false;
    // The user's time zone, read at creation and on a time-zone change.
    QTimeZone m_zone;
    // The armed wake of the tick, and when it fires.
    Async::CancelToken m_tickWake;
    QDateTime m_tickWakeAt;
    // When the last tick ran.
    QDateTime m_lastTick;
    bool m_tickPlanQueued = false;
    // Freed heap memory goes back to the system after a refresh, at most every quarter hour.
    std::unique_ptr<FreedMemory> m_freedMemory;
    std::optional<QDateTime> m_briefRetryAfter;
    QSet<QString> m_autoPrepAttempted;

    // State: prep notes, note edits, people briefs.
    QMap<QString, PrepState> m_prep;
    QMap<QString, std::vector<BriefItem>> m_personBriefs;
    QMap<QString, QString> m_prepVersions;
    // The running (or last) generation of each meeting, and the state the
    // meeting had before it started.
    std::map<QString, Async::CancelToken> m_prepTasks;
    std::map<QString, std::optional<PrepState>> m_prepBefore;
    std::map<QString, Async::CancelToken> m_personBriefTasks;
    AutoPrepRetries m_autoPrepRetries;
    std::map<QString, Meeting> m_prepRetryMeetings;
    // notes.json exists but could not be read: it is never written over.
    bool m_noteEditsUnreadable = false;
    // Meetings whose edit changed here while notes.json was unreadable: their
    // edits in the file are older than the ones in memory.
    QSet<QString> m_noteEditsChangedWhileUnreadable;
    // The edits as notes.json holds them (last read or written).
    QMap<QString, NoteEdit> m_savedNoteEdits;
    QSet<QString> m_unsavedNotes;
    std::optional<QDateTime> m_noteWriteRetryAt;
    // The writes of notes.json run on the file queue; each carries a number,
    // and the outcome of the newest decides what the note shows as unsaved.
    std::shared_ptr<NoteWrites> m_noteWrites;
    quint64 m_noteWriteSeq = 0;
    // From quit on, writes are made at once rather than queued.
    bool m_noteWritesNow = false;
    // This run left notes.lost behind at its end.
    bool m_noteEditsLostNoted = false;
    // The journal's file, open for appending once the first edit is saved;
    // its length, and how many lines this run has appended.
    int m_noteJournal = -1;
    qint64 m_noteJournalSize = 0;
    quint64 m_noteJournalAppends = 0;

    // State: search, travel, daily briefs.
    QList<SearchIndex::Hit> m_searchHits;
    std::optional<SearchAnswer> m_searchAnswer;
    std::optional<Async::CancelToken> m_searchTask;
    std::optional<Async::CancelToken> m_answerTask;
    QMap<QString, TravelWarning> m_travelWarnings;
    std::map<QString, Async::CancelToken> m_travelTasks;
    QMap<QString, DailyBrief> m_briefsByDay;
    struct BriefTask {
        Async::CancelToken token;
        Async::Shared<bool> task;
    };
    std::map<QString, BriefTask> m_dailyBriefTasks;
    int m_briefGeneration = 0;
    std::optional<QString> m_briefCheckedDay;

    // State: Google and Slack accounts.
    // Log::ref of the stored Slack token (never the token): a report of a dead
    // token counts only for this one.
    std::optional<QString> m_slackTokenRef;
    // Raised by every write and removal of the stored Slack token, so that a
    // removal whose read was overtaken by a new connection leaves it alone.
    quint64 m_slackTokenGeneration = 0;
    // The account generation (see accountGeneration()) and whether a
    // transition runs; the cell mirrors the generation for the file queue.
    quint64 m_accountGeneration = 0;
    bool m_accountTransition = false;
    mutable quint64 m_transitionTags = 0;
    // The user cancelled the sign-in that waits in the account queue.
    bool m_googleSignInCancelled = false;
    // When an undone wipe is tried again.
    std::optional<QDateTime> m_wipeRetryAt;
    std::shared_ptr<std::atomic<quint64>> m_generationCell = std::make_shared<std::atomic<quint64>>(0);
    // Sign-ins, sign-outs and switches waiting for the one before them to end.
    std::deque<AccountStep> m_accountSteps;
    bool m_accountStepsRunning = false;
};
