#pragma once

// The prep note of each meeting: kept in prepnotes.json for 14 days, offered
// while it still fits the meeting, and made at most once per meeting at a time
// by the generator. Memory holds what every note's fit needs (its version and
// when it was made) and the notes asked for or stored in the last hour; an
// older note is read back from the file when asked for again, so memory
// follows what the lists show rather than the 14 days of notes.
//
// A main-thread service: its state is only touched between suspensions. A
// generation runs detached (Async::SharedLoad keyed by meeting id) under a tag
// of the signed-in account and the note version: requests for the same
// meeting, account and version share it; a request for another version (or
// another account) cancels it and starts its own. Only a generation that is
// still the current one of its meeting, of an unchanged service generation and
// of the still signed-in account stores its note; clear() cancels every
// running generation, so a note that arrives afterwards is handed to its
// waiters but never stored or written.

#include "Models/Meeting.h"
#include "Services/AI/AttendeeBrief.h"
#include "Services/AI/KavriClient.h"
#include "Services/AI/PrepNote.h"
#include "Services/AI/PrepNoteReader.h"
#include "Services/AI/RecurringContext.h"
#include "Services/Google/GmailService.h"
#include "Services/Slack/SlackService.h"
#include "Support/Async.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PrepNoteService {
    Q_DECLARE_TR_FUNCTIONS(PrepNoteService)

public:
    using Reader = PrepNoteReader;
    // Makes one note; the context's token cancels it.
    using Generator = std::function<QCoro::Task<PrepNote>(Meeting, std::optional<QString> readerNotes, Async::Context)>;
    // The signed-in account's e-mail; absent when signed out.
    using AccountSource = std::function<std::optional<QString>()>;
    // The user's time zone, read at each use.
    using ZoneSource = std::function<QTimeZone()>;

    // What one generation reads besides the meeting. Every part left empty
    // counts as absent (no client, no reader, no Gmail permission, no token).
    struct Environment {
        // The language-model client; absent when no AI server is configured.
        std::function<std::optional<KavriClient>()> client;
        std::function<QCoro::Task<Reader>(Meeting)> reader;
        // The account granted read access to the mailbox.
        std::function<bool()> gmailAllowed;
        // The stored Slack token (raw, before trimming).
        std::function<QCoro::Task<std::optional<QString>>(Async::Context)> slackToken;
        // The search windows: prep.emailSearchDays and prep.slackSearchDays.
        std::function<qint64(const QString &key)> setting;
        std::function<GmailService()> mailbox;
        std::function<SlackService(QString token)> slack;
        // The recap's calendar, mailbox, stored notes and topic filter.
        std::function<RecurringContext::Sources()> recap;
        std::shared_ptr<Async::Clock> clock = Async::Clock::system();
        // A monotonic reading for the step durations.
        std::function<std::chrono::milliseconds()> monotonic;
        QTimeZone zone = QTimeZone::systemTimeZone();
        QLocale locale = QLocale();

        // The configured AI server, the signed-in account, the keyring and the settings.
        static Environment shared();
    };

    // Notes older than this are dropped at every load and write.
    static constexpr qint64 keepSeconds = 14 * 86400;
    // A note not read or stored for this long leaves memory once the file holds it.
    static constexpr qint64 holdSeconds = 3600;
    static inline const QString fileName = QStringLiteral("prepnotes.json");
    static inline const QString slackTokenKey = QStringLiteral("slack.userToken");

    // An empty generator means generate() with Environment::shared(); an
    // empty account source means the Google sign-in's.
    explicit PrepNoteService(QString filePath, Generator generator = {}, AccountSource account = {},
                             std::shared_ptr<Async::Clock> clock = Async::Clock::system(),
                             QTimeZone zone = QTimeZone::systemTimeZone());
    ~PrepNoteService();
    PrepNoteService(const PrepNoteService &) = delete;
    PrepNoteService &operator=(const PrepNoteService &) = delete;

    // prepnotes.json in the support folder, notes made by generate().
    static PrepNoteService &shared();

    // Replaces the account the generations are tagged with (and a note is
    // stored only while it holds). The application model gives its own view
    // of the account, which changes when the model moves from one account to
    // another, not when the sign-in already holds a new credential.
    void setAccountSource(AccountSource account);
    // Replaces the zone the meeting's day is cut in (the one given at
    // construction). The application model gives its own, which follows a
    // change of the machine's zone while the app runs.
    void setZoneSource(ZoneSource zone);

    // The version a note made now for the meeting carries.
    static QString noteVersion(const Meeting &meeting);

    // The stored note that fits the meeting at `now`: same version, and not a
    // note of an earlier day between the meeting day's start and the meeting's end.
    std::optional<PrepNote> cached(const Meeting &meeting, const QDateTime &now);
    // The meeting's note: a fitting stored one unless force is set, else the
    // running generation of this version, else a new generation. Fails with
    // the generator's error; a cancelled waiter gets CancellationError while
    // the generation goes on.
    QCoro::Task<PrepNote> note(Meeting meeting, bool force, std::optional<QString> readerNotes,
                               Async::Context context = {});
    // The attendee briefs of the fitting note, now.
    std::optional<std::vector<AttendeeBrief>> cachedPeople(const Meeting &meeting);
    // Attaches the briefs to the fitting note and writes the file; nothing without a fitting note.
    void storePeople(std::vector<AttendeeBrief> people, const Meeting &meeting);
    // The note stored under the id, whatever its version and age.
    std::optional<PrepNote> anyCached(const QString &meetingID);
    // Reads the fitting-version notes of these meetings that memory no longer
    // holds back from the file in one read, so that showing another day's
    // list reads the file once rather than once per meeting; lets go of the
    // notes nobody asked for lately.
    void prefetch(const std::vector<Meeting> &meetings);
    // Forgets every note, cancels every running generation and deletes the file.
    void clear();

    // The content of prepnotes.json: meeting id to note. Strict: one note
    // that does not decode fails the whole file (DecodingError).
    static std::map<QString, PrepNote> decodeNotes(const JSONReader &reader);

    // --- For tests and the settings window ---
    // Raised by every clear().
    quint64 generation() const;
    int runningCount() const;
    // How many notes the service holds in memory.
    int cachedCount() const;
    // How many notes the store has, in memory or only in the file.
    int storedCount() const;

    // --- Generation ---

    // The reader of a meeting.
    static QCoro::Task<Reader> reader(Meeting meeting, Reader::Sources sources = Reader::Sources::shared());

    // Makes one prep note: material from Gmail, Slack and the recap, the
    // model's answer (rewritten once when needed), cleaned, with its sources
    // and warnings. Fails with PrepError::missingAPIKey without a client and
    // with the model's error when the main model call fails.
    static QCoro::Task<PrepNote> generate(Meeting meeting, std::optional<QString> readerNotes,
                                          Environment environment = Environment::shared(), Async::Context context = {});

    // The topic clause of the attendee briefs, used by the recap.
    static RecurringContext::TopicFilter defaultTopicFilter();

    // A search window in days: below 1 gives 30, above 365 gives 365.
    static int searchDays(qint64 setting);
    // The answer's forms of the reader in Korean text made "본인".
    static QString readerForms(const QString &text);
    // Whether the answer needs the rewrite pass.
    static bool citesSources(const QString &text);
    // The source line of a mail and of a Slack message.
    static PrepSource mailSource(const EmailSnippet &mail, const std::optional<QString> &account);
    static PrepSource slackSource(const SlackMessage &message);
    // The sender name of a From header: the part before "<", else the whole header.
    static QString senderName(const QString &from);

    // The warning of a mailbox without read permission.
    static QString gmailPermissionWarning();

private:
    struct State;
    struct Gathered;
    static QCoro::Task<PrepNote> noteIn(std::shared_ptr<State> state, Meeting meeting, bool force,
                                        std::optional<QString> readerNotes, Async::Context context);
    static QCoro::Task<PrepNote> runGeneration(std::weak_ptr<State> weak, QString meetingID, quint64 serial,
                                               QCoro::Task<PrepNote> task);
    static QCoro::Task<Gathered> gatherAndWrite(Meeting meeting, std::optional<QString> readerNotes, KavriClient client,
                                                Reader reader, bool gmailAllowed, std::optional<QString> slackToken,
                                                int mailDays, int slackDays, QString language, Environment environment,
                                                Async::Context context);

    std::shared_ptr<State> m_state;
};
