/*
 * Keeps generated meeting notes in a JSON file with a partial copy in memory, and produces new
 * ones from mail, Slack and a language model. A request first asks the store for a note whose
 * version and day still suit the meeting; failing that, it goes through a shared load that runs
 * one generation per meeting id and stores the outcome under the account it began with. The state
 * sits behind a shared pointer, so coroutines can outlive the service object, while the load's
 * callbacks hold it weakly. The generation half runs both searches side by side, builds the
 * prompts, may ask the model for one rewrite, and joins a recap that ran in parallel.
 */
#include "Services/AI/PrepNoteService.h"

#include "Services/AI/AttendeeBriefService.h"

#include "Auth/GoogleAuth.h"
#include "Models/ContextQuery.h"
#include "Models/GoogleAccountLinks.h"
#include "Services/AI/PrepError.h"
#include "Services/AI/PrepPrompt.h"
#include "Support/AppInfo.h"
#include "Support/AppSettings.h"
#include "Support/Error.h"
#include "Support/Keychain.h"
#include "Support/SharedLoad.h"
#include "Support/StoredJSON.h"
#include "Support/TextCut.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>

// ---------------------------------------------------------------------------
// The store
// ---------------------------------------------------------------------------

struct PrepNoteService::State {
    QString filePath;
    Generator generator;
    AccountSource account;
    std::shared_ptr<Async::Clock> clock;
    ZoneSource zone;

    // Every note of the store (the file, and memory where newer): what the
    // fit needs without reading the note itself.
    struct Entry {
        QDateTime generatedAt;
        QString version;
    };
    std::map<QString, Entry> stored;
    // The notes held in memory, each with when it was last read or stored. A
    // note nobody asked for in holdSeconds leaves memory once the file holds
    // it, and is read back from the file when asked for again.
    struct Held {
        PrepNote note;
        QDateTime used;
    };
    // The ids here are a subset of those in stored: hold and loadIfNeeded fill both maps, and
    // prune drops from this one what has left the other. persist relies on this when it compares
    // the two sizes to see whether some notes live only in the file.
    std::map<QString, Held> held;
    // Whether the last write of the file succeeded, so the file has every note.
    bool fileCurrent = true;
    // Set on the first load attempt, whatever its outcome.
    bool loaded = false;
    // The running generations, keyed by meeting id, tagged with account and version.
    Async::SharedLoad<PrepNote, QString> inFlight;
    // The token of each running generation, so that a newer version can cancel it.
    struct Running {
        // Tells two generations of one meeting apart, so that the older one, ending late, does not
        // remove the entry of the newer.
        quint64 serial = 0;
        Async::CancelToken token;
    };
    QHash<QString, Running> running;
    quint64 nextSerial = 1;
    // The account the running generations were started for.
    std::optional<QString> seenAccount;

    QString accountKey() const
    {
        // Trimmed and lower-cased, so that two spellings of one address count as the same account.
        // Signed out gives an empty key, which makes signing out a change of account like any
        // other.
        const std::optional<QString> email = account ? account() : std::nullopt;
        return email ? email->trimmed().toLower() : QString();
    }

    // A generation of another account is never finished for this one: the
    // first operation after the account changed cancels them all.
    void noticeAccount()
    {
        // The first call has no earlier account to compare with and just records the current one.
        // An account change while nothing is running is recorded too, without touching the load.
        const QString current = accountKey();
        if (seenAccount && *seenAccount != current && inFlight.runningCount() > 0) {
            inFlight.reset();
            running.clear();
        }
        seenAccount = current;
    }

    void prune()
    {
        // A note exactly keepSeconds old goes, since the test asks for strictly newer. The entries
        // are thinned first and the held notes follow them; in the reverse order a note could stay
        // in memory without an entry.
        const QDateTime cutoff = clock->now().addSecs(-keepSeconds);
        std::erase_if(stored, [&](const auto &entry) { return !(entry.second.generatedAt > cutoff); });
        std::erase_if(held, [&](const auto &entry) { return !stored.contains(entry.first); });
    }

    // Notes not asked for lately leave memory, unless the file may lack them.
    void releaseIdle()
    {
        // After a failed write memory may have the sole copy of a note, so nothing is released
        // until a later write succeeds.
        if (!fileCurrent)
            return;
        const QDateTime cutoff = clock->now().addSecs(-holdSeconds);
        // Just the held copy goes. Its entry in stored stays, which is how readBack later knows
        // that the file is worth reading for this id. A note last used exactly holdSeconds ago is
        // still kept.
        std::erase_if(held, [&](const auto &entry) { return entry.second.used < cutoff; });
    }

    void hold(const QString &id, PrepNote note)
    {
        // The entry is filled before the note is moved from on the next line. Replacing both
        // together keeps the version that fitting checks in step with the note it returns.
        stored[id] = Entry{note.generatedAt, note.version};
        held[id] = Held{std::move(note), clock->now()};
    }

    void loadIfNeeded()
    {
        if (loaded)
            return;
        // Marked before the read, so a missing or unreadable file is not tried again by later
        // calls; the store then starts out empty.
        loaded = true;
        const std::function<std::map<QString, PrepNote>(const JSONReader &)> read = &PrepNoteService::decodeNotes;
        std::optional<std::map<QString, PrepNote>> notes =
            StoredJSON::load<std::map<QString, PrepNote>>(filePath, Log::Category::prep, read);
        // The notes from the file count as used at load time, so they get a full holdSeconds in
        // memory before releaseIdle may drop them. The prune afterwards removes those that grew
        // too old while they lay in the file.
        const QDateTime now = clock->now();
        for (auto &[id, note] : notes.value_or(std::map<QString, PrepNote>{})) {
            stored[id] = Entry{note.generatedAt, note.version};
            held[id] = Held{std::move(note), now};
        }
        prune();
    }

    // Reads the notes of these ids that memory does not hold back from the
    // file, in one read. A note the file no longer has leaves the store.
    void readBack(const QStringList &ids)
    {
        // Ids without an entry are skipped because the store knows of no note for them, and held
        // ids because memory may be newer than the file. When nothing remains, the file is not
        // opened.
        QStringList wanted;
        for (const QString &id : ids)
            if (stored.contains(id) && !held.contains(id))
                wanted.append(id);
        if (wanted.isEmpty())
            return;
        std::map<QString, PrepNote> found;
        const bool read = StoredJSON::loadWith(filePath, Log::Category::prep, [&](const JSONReader &reader) {
            const QJsonObject object = reader.toObject();
            for (const QString &id : std::as_const(wanted)) {
                const auto value = object.constFind(id);
                if (value == object.constEnd())
                    continue;
                // Decoding is guarded per note here, unlike in decodeNotes, where a single
                // malformed note ends the decoding of the whole document.
                try {
                    found.emplace(id, PrepNote::fromJSON(JSONReader(*value, QStringList(reader.path()) << id)));
                } catch (const DecodingError &) {
                    // Left out: this note reads as gone, the others stay.
                }
            }
        });
        const QDateTime now = clock->now();
        // An entry is dropped only when the file could be read and gave no usable note for it. If
        // the read itself failed, the entry stays and a later request can try again.
        for (const QString &id : std::as_const(wanted)) {
            if (auto note = found.find(id); note != found.end())
                held[id] = Held{std::move(note->second), now};
            else if (read)
                stored.erase(id);
        }
    }

    // The note under the id, from memory or read back from the file.
    const PrepNote *note(const QString &id)
    {
        // The pointer leads into the held map and stays valid until that element is erased, which
        // prune, releaseIdle, persist and clear can do. Callers therefore copy the note before
        // they do anything else with the store. A successful lookup also renews the note's time in
        // memory.
        auto it = held.find(id);
        if (it == held.end()) {
            readBack({id});
            it = held.find(id);
            if (it == held.end())
                return nullptr;
        }
        it->second.used = clock->now();
        return &it->second.note;
    }

    void persist()
    {
        // Old notes go first, so that they are neither carried over from the file nor written
        // again.
        prune();
        QJsonObject object;
        // The notes memory does not hold are taken over from the file as they stand.
        if (stored.size() > held.size()) {
            // Since the file is rewritten whole, notes missing from memory have to be fetched from
            // it first or they would be lost. Say stored has A, B and C, memory holds A, and the
            // file has A, B and D. B is kept from the file, A is dropped here in favour of the
            // copy in memory, D is dropped as unknown, and C, found in neither place, loses its
            // entry. The new file has A and B.
            const bool read = StoredJSON::loadWith(filePath, Log::Category::prep,
                                                   [&](const JSONReader &reader) { object = reader.toObject(); });
            for (auto it = object.begin(); it != object.end();) {
                if (stored.contains(it.key()) && !held.contains(it.key()))
                    ++it;
                else
                    it = object.erase(it);
            }
            if (read || !StoredJSON::isHeld(filePath))
                std::erase_if(stored, [&](const auto &entry) {
                    return !held.contains(entry.first) && !object.contains(entry.first);
                });
        }
        for (const auto &[id, entry] : held)
            object.insert(id, entry.note.toJSON());
        // The result is recorded before releaseIdle runs, because that call reads it to decide
        // whether notes may leave memory.
        fileCurrent = StoredJSON::saveDocument(QJsonDocument(object), filePath, Log::Category::prep);
        releaseIdle();
    }

    std::optional<PrepNote> fitting(const Meeting &meeting, const QDateTime &now)
    {
        // The checks run from cheap to costly: entry, version and day are judged from stored
        // alone, and the note is read, possibly from the file, only once it is known to fit.
        loadIfNeeded();
        const auto it = stored.find(meeting.id);
        if (it == stored.end())
            return std::nullopt;
        if (it->second.version != noteVersion(meeting))
            return std::nullopt;
        // A note of an earlier day is kept back from the start of the meeting's
        // day until the meeting ends: the day's mail may have changed it.
        const QTimeZone tz = zone();
        // The day is the one on which the meeting starts in the configured zone. Take a meeting on
        // Tuesday from 15:00 to 16:00 and a note made on Monday at 18:00. It is returned on Monday
        // evening, held back from Tuesday 00:00, and returned again from 16:00. A note made on
        // Tuesday morning is not held back. startOfDay also copes with days that have no midnight
        // because of a clock change.
        const QDateTime dayStart = meeting.start.toTimeZone(tz).date().startOfDay(tz);
        if (it->second.generatedAt < dayStart && now >= dayStart && now < meeting.end)
            return std::nullopt;
        const PrepNote *note = this->note(meeting.id);
        if (!note)
            return std::nullopt;
        // Copied out, so the caller's note is unaffected when the held one is later released or
        // replaced.
        return *note;
    }
};

std::map<QString, PrepNote> PrepNoteService::decodeNotes(const JSONReader &reader)
{
    std::map<QString, PrepNote> notes;
    const QJsonObject object = reader.toObject();
    // The id is appended to the reader's path, so each note is decoded with its own place in the
    // document. An exception from one note leaves this function and no map is returned.
    for (auto it = object.begin(); it != object.end(); ++it)
        notes.emplace(it.key(), PrepNote::fromJSON(JSONReader(it.value(), QStringList(reader.path()) << it.key())));
    return notes;
}

PrepNoteService::PrepNoteService(QString filePath, Generator generator, AccountSource account,
                                 std::shared_ptr<Async::Clock> clock, QTimeZone zone)
    : m_state(std::make_shared<State>())
{
    m_state->filePath = std::move(filePath);
    // Empty arguments stand for the real thing: generation in the shared environment, the
    // signed-in Google account and the system clock. The environment is built anew for each
    // generation instead of being kept.
    if (!generator) {
        generator = [](Meeting meeting, std::optional<QString> readerNotes, Async::Context context) {
            return generate(std::move(meeting), std::move(readerNotes), Environment::shared(), std::move(context));
        };
    }
    m_state->generator = std::move(generator);
    if (!account)
        account = [] { return GoogleAuth::shared().currentEmail(); };
    m_state->account = std::move(account);
    m_state->clock = clock ? std::move(clock) : Async::Clock::system();
    // The fixed zone is wrapped in a function, so that setZoneSource can later swap in one whose
    // answer changes over time. fitting asks for the zone on each call that gets as far as the day
    // check.
    m_state->zone = [zone = std::move(zone)] { return zone; };
}

void PrepNoteService::setAccountSource(AccountSource account)
{
    if (!account)
        account = [] { return GoogleAuth::shared().currentEmail(); };
    m_state->account = std::move(account);
}

void PrepNoteService::setZoneSource(ZoneSource zone)
{
    if (zone)
        m_state->zone = std::move(zone);
}

PrepNoteService::~PrepNoteService()
{
    // The state can outlive this object, because a noteIn still waiting holds a shared pointer to
    // it. The load is therefore reset explicitly instead of being left to the state's own
    // destruction.
    m_state->inFlight.reset();
}

PrepNoteService &PrepNoteService::shared()
{
    static PrepNoteService service(QDir(AppInfo::supportDirectory()).filePath(fileName));
    return service;
}

QString PrepNoteService::noteVersion(const Meeting &meeting)
{
    // fitting compares this string for equality, so a change either in what the meeting
    // contributes or in the suffix makes the notes stored so far unfit and leads to new ones.
    return meeting.prepVersion() + PrepNote::versionSuffix;
}

std::optional<PrepNote> PrepNoteService::cached(const Meeting &meeting, const QDateTime &now)
{
    // Done before the lookup, so that even a plain read notices an account change and ends the
    // previous account's generations.
    m_state->noticeAccount();
    return m_state->fitting(meeting, now);
}

std::optional<std::vector<AttendeeBrief>> PrepNoteService::cachedPeople(const Meeting &meeting)
{
    const std::optional<PrepNote> note = cached(meeting, m_state->clock->now());
    if (!note)
        return std::nullopt;
    return note->people;
}

void PrepNoteService::storePeople(std::vector<AttendeeBrief> people, const Meeting &meeting)
{
    // People are attached only to a note that would be shown for this meeting now; otherwise they
    // are dropped. The note's version and generation time stay as they were, so adding people does
    // not make it count as fresh.
    if (!m_state->fitting(meeting, m_state->clock->now()))
        return;
    // The fit read the note into memory.
    m_state->held.at(meeting.id).note.people = std::move(people);
    m_state->persist();
}

std::optional<PrepNote> PrepNoteService::anyCached(const QString &meetingID)
{
    // Looks the note up by id alone: neither the version nor the rule about the meeting's day is
    // applied, so the result may be out of date for the meeting.
    m_state->loadIfNeeded();
    const PrepNote *note = m_state->note(meetingID);
    if (!note)
        return std::nullopt;
    return *note;
}

void PrepNoteService::prefetch(const std::vector<Meeting> &meetings)
{
    m_state->loadIfNeeded();
    // Collects the ids first, so that notes absent from memory come back in one file read instead
    // of one per meeting. Only the version is checked here; the day rule is left to the later
    // lookup.
    QStringList ids;
    ids.reserve(qsizetype(meetings.size()));
    for (const Meeting &meeting : meetings) {
        const auto entry = m_state->stored.find(meeting.id);
        if (entry != m_state->stored.end() && entry->second.version == noteVersion(meeting))
            ids.append(meeting.id);
    }
    m_state->readBack(ids);
    // The requested notes are stamped before releaseIdle runs. Without that, one that had been
    // idle in memory would be dropped by the very call meant to keep it ready.
    const QDateTime now = m_state->clock->now();
    for (const QString &id : std::as_const(ids))
        if (const auto held = m_state->held.find(id); held != m_state->held.end())
            held->second.used = now;
    m_state->releaseIdle();
}

void PrepNoteService::clear()
{
    m_state->stored.clear();
    m_state->held.clear();
    // With both maps empty, memory has nothing that the file could lack, so an earlier failed
    // write no longer blocks releases.
    m_state->fileCurrent = true;
    m_state->inFlight.reset();
    m_state->running.clear();
    QFile::remove(m_state->filePath);
}

quint64 PrepNoteService::generation() const
{
    return m_state->inFlight.generation();
}

int PrepNoteService::runningCount() const
{
    return m_state->inFlight.runningCount();
}

int PrepNoteService::cachedCount() const
{
    // Counts the notes in memory, while storedCount also includes those left to the file. Neither
    // loads the file, so both are 0 on a new service until some other call has loaded it.
    return int(m_state->held.size());
}

int PrepNoteService::storedCount() const
{
    return int(m_state->stored.size());
}

QCoro::Task<PrepNote> PrepNoteService::note(Meeting meeting, bool force, std::optional<QString> readerNotes,
                                            Async::Context context)
{
    // Hands over the shared state instead of this, so the coroutine stays valid if the service is
    // destroyed while it is suspended.
    return noteIn(m_state, std::move(meeting), force, std::move(readerNotes), std::move(context));
}

QCoro::Task<PrepNote> PrepNoteService::noteIn(std::shared_ptr<State> state, Meeting meeting, bool force,
                                              std::optional<QString> readerNotes, Async::Context context)
{
    state->loadIfNeeded();
    state->noticeAccount();
    // force skips the stored note and nothing else: the request still goes through the shared
    // load, and its result replaces what is stored.
    if (!force) {
        if (std::optional<PrepNote> stored = state->fitting(meeting, state->clock->now()))
            co_return *stored;
    }

    const QString meetingID = meeting.id;
    const QString account = state->accountKey();
    // Both parts have to match for a running generation to count as the one wanted. A meeting
    // whose version changed, or the same meeting under another account, gives a different tag.
    const QString tag = account + QLatin1Char('\n') + noteVersion(meeting);

    // A generation of another version (or account) is replaced: cancelled, and
    // superseded in the load so that it stores nothing even if it ends anyway.
    if (const std::optional<QString> runningTag = state->inFlight.runningAccount(meetingID);
        runningTag && *runningTag != tag) {
        if (const auto it = state->running.constFind(meetingID); it != state->running.cend())
            it->token.cancel();
        state->running.remove(meetingID);
    }

    const quint64 serial = state->nextSerial++;
    // The two functions below are handed to a load that the state itself owns. A strong pointer in
    // them could keep the state alive through its own member.
    const std::weak_ptr<State> weak = state;
    const Generator generator = state->generator;
    const std::optional<QString> op = context.op;
    // The generator gets the token supplied by the load together with this caller's op; the
    // caller's own token goes to run separately. The entry in running is made before the generator
    // is called, because a QCoro task starts at once and may finish without suspending. Inserted
    // afterwards, the entry would outlive its generation.
    const Async::SharedLoad<PrepNote, QString>::Make make = [weak, generator, meeting, readerNotes, op, meetingID,
                                                             serial](Async::CancelToken token) {
        if (const auto held = weak.lock())
            held->running.insert(meetingID, State::Running{serial, token});
        return runGeneration(weak, meetingID, serial, generator(meeting, readerNotes, Async::Context(token, op)));
    };
    const Async::SharedLoad<PrepNote, QString>::Store store = [weak, meetingID, account](const PrepNote &note) {
        const auto held = weak.lock();
        // Signed in as someone else meanwhile: the note is not this account's.
        if (!held || held->accountKey() != account)
            return;
        // persist writes what is held, so the note has to be in memory first.
        held->hold(meetingID, note);
        held->persist();
    };
    co_return co_await state->inFlight.run(meetingID, tag, make, store, context.token);
}

// The generation itself, then its token forgotten while it is still the meeting's current one.
QCoro::Task<PrepNote> PrepNoteService::runGeneration(std::weak_ptr<State> weak, QString meetingID, quint64 serial,
                                                     QCoro::Task<PrepNote> task)
{
    std::optional<PrepNote> made;
    std::exception_ptr failure;
    // The failure is kept and thrown again after the bookkeeping, so that a failed or cancelled
    // generation also removes its token.
    try {
        made.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto held = weak.lock()) {
        // If generation 7 was replaced by 8, the entry now carries serial 8. When 7 ends it finds
        // a different number and leaves the entry alone, so 8 can still be cancelled.
        if (const auto it = held->running.constFind(meetingID); it != held->running.cend() && it->serial == serial)
            held->running.erase(it);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*made);
}

QCoro::Task<PrepNoteService::Reader> PrepNoteService::reader(Meeting meeting, Reader::Sources sources)
{
    return PrepNoteReader::reader(std::move(meeting), std::move(sources));
}

// ---------------------------------------------------------------------------
// Generation
// ---------------------------------------------------------------------------

namespace {

const QString ellipsis = QStringLiteral("\u2026");

template <typename T>
QCoro::Task<Async::Result<T>> settle(QCoro::Task<T> task)
{
    // Turns an exception into a value, so that one search failing neither stops the other from
    // being awaited nor ends the note. Exactly one of value and error is set afterwards.
    Async::Result<T> result;
    try {
        result.value.emplace(co_await std::move(task));
    } catch (...) {
        result.error = std::current_exception();
    }
    co_return result;
}

QCoro::Task<std::vector<EmailSnippet>> searchMail(std::function<GmailService()> mailbox, QStringList queries,
                                                  Async::Context context)
{
    // Returns before the mailbox function is called, which is what allows gatherAndWrite to pass
    // an empty one along with no queries.
    if (queries.isEmpty())
        co_return std::vector<EmailSnippet>{};
    const GmailService gmail = mailbox();
    co_return co_await gmail.search(queries, 5, 8, context);
}

QCoro::Task<std::vector<SlackMessage>> searchSlack(std::function<SlackService(QString)> slack,
                                                   std::optional<QString> token, std::optional<QString> query,
                                                   Async::Context context)
{
    // A missing token or query means no search, and the slack function, which may be empty in that
    // case, is not called.
    if (!token || !query)
        co_return std::vector<SlackMessage>{};
    const SlackService service = slack(*token);
    co_return co_await service.search(*query, 10, context);
}

// Asks for a token once so the AI server session is open by the time the
// model is called; the outcome does not matter.
QCoro::Task<void> warmUp(KavriClient::TokenProvider tokens)
{
    try {
        co_await tokens(Async::Context());
    } catch (...) {
    }
}

// The recap when the environment has its sources; none otherwise.
QCoro::Task<std::optional<PrepNote::SinceLast>> recapOrNone(std::function<RecurringContext::Sources()> sources,
                                                            Meeting meeting, PrepNoteReader reader, QString language,
                                                            bool gmailAllowed, KavriClient client,
                                                            Async::Context context)
{
    if (!sources)
        co_return std::nullopt;
    RecurringContext::Sources read = sources();
    co_return co_await RecurringContext::sinceLast(std::move(meeting), std::move(reader), std::move(language),
                                                   gmailAllowed, std::move(client), std::move(read), std::move(context));
}

qint64 elapsed(std::chrono::milliseconds from, std::chrono::milliseconds to)
{
    // Clamped at 0, so a later reading below the earlier one is not logged as a negative time:
    // from 500 to 420 gives 0, from 420 to 500 gives 80.
    return std::max<qint64>(0, (to - from).count());
}

} // namespace

struct PrepNoteService::Gathered {
    QString text;
    std::vector<PrepSource> sources;
    QStringList warnings;
    qint64 emails = 0;
    qint64 slackMessages = 0;
    // Log fields begun by gatherAndWrite and completed by generate, which writes them out as one
    // line.
    Log::Fields steps;
};

PrepNoteService::Environment PrepNoteService::Environment::shared()
{
    Environment environment;
    // The members are functions, so settings, credentials and permissions are looked up when a
    // generation asks for them, not when the environment is built.
    environment.client = [] { return KavriClient::fromSettings(); };
    environment.reader = [](Meeting meeting) { return PrepNoteService::reader(std::move(meeting)); };
    environment.gmailAllowed = [] { return GoogleAuth::shared().hasScope(GoogleAuth::gmailScope); };
    environment.slackToken = [](Async::Context context) {
        return Keychain::system().readString(slackTokenKey, std::move(context));
    };
    environment.setting = [](const QString &key) { return UserDefaults::shared().integer(key); };
    environment.mailbox = [] { return GmailService::forSignedInUser(); };
    environment.slack = [](QString token) { return SlackService(std::move(token)); };
    environment.recap = [] { return RecurringContext::Sources::shared(); };
    environment.monotonic = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    return environment;
}

RecurringContext::TopicFilter PrepNoteService::defaultTopicFilter()
{
    // The same topic clause as the attendee briefs' mail searches.
    return [](const Meeting &meeting, const QSet<QString> &excluding) -> std::optional<QString> {
        return AttendeeBriefService::topicFilter(meeting, excluding);
    };
}

int PrepNoteService::searchDays(qint64 setting)
{
    // Anything below 1 means the default, including the 0 that generate passes when the
    // environment has no settings. So 0 gives 30, 14 stays 14 and 400 becomes 365.
    if (setting < 1)
        return 30;
    if (setting > 365)
        return 365;
    return static_cast<int>(setting);
}

QString PrepNoteService::readerForms(const QString &text)
{
    // The patterns look at the neighbouring letters without consuming them, so the particle after
    // the word survives: "you의" becomes "본인의". An English "you" followed by a space is left alone,
    // as is "구독자가", where another syllable comes before the word. "독자적" stays too, because "적" is
    // not among the listed particles.
    static const QRegularExpression gluedYou(QStringLiteral("(?i)(?<![A-Za-z])you(?=[가-힣])"));
    static const QRegularExpression reader(QStringLiteral("(?<![가-힣])독자(?=[의이가은는께에])"));
    QString out = text;
    out.replace(gluedYou, QStringLiteral("본인"));
    out.replace(QStringLiteral("독자님"), QStringLiteral("본인"));
    out.replace(reader, QStringLiteral("본인"));
    return out;
}

bool PrepNoteService::citesSources(const QString &text)
{
    // One match anywhere is enough for gatherAndWrite to ask for a rewrite. "According to recent
    // emails" matches whatever its case, while "according to the budget" does not.
    static const QRegularExpression pattern(QStringLiteral(
        "(?i)according to (the |recent )?(e-?mails?|messages?|slack)|through (recent )?(e-?mails?|messages)|"
        "(이메일|메일|메시지|슬랙|Slack)(들)?(에 따르면|을 통해|를 통해|에서는)|마스킹|@someone"));
    return pattern.match(text).hasMatch();
}

QString PrepNoteService::senderName(const QString &from)
{
    // Takes the part before the angle bracket and strips spaces and double quotes from both ends,
    // so a quoted "Ana Lee" before a bracketed address gives Ana Lee. Text without a bracket, or
    // with nothing usable before it, is returned whole, so a non-empty input does not end up as an
    // empty name.
    const qsizetype angle = from.indexOf(u'<');
    if (angle < 0)
        return from;
    QString name = from.left(angle);
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && (name.at(begin) == u' ' || name.at(begin) == u'"'))
        ++begin;
    while (end > begin && (name.at(end - 1) == u' ' || name.at(end - 1) == u'"'))
        --end;
    name = name.mid(begin, end - begin);
    return name.isEmpty() ? from : name;
}

PrepSource PrepNoteService::mailSource(const EmailSnippet &mail, const std::optional<QString> &account)
{
    // The prefix, "e-" here and "s-" for Slack, keeps ids from the two services apart once they
    // share one source list.
    return PrepSource{QStringLiteral("e-") + mail.id, PrepSource::Kind::email,
                      mail.subject + QStringLiteral(" — ") + senderName(mail.from),
                      GoogleAccountLinks::gmailThread(mail.threadID, account)};
}

PrepSource PrepNoteService::slackSource(const SlackMessage &message)
{
    QString text = message.text;
    // A text of exactly 60 characters stays whole; one of 61 is cut to 60 and gets the ellipsis.
    // Trimming before the ellipsis avoids a space in front of it.
    if (TextCut::characterCount(text) > 60)
        text = TextCut::prefix(text, 60).trimmed() + ellipsis;
    return PrepSource{QStringLiteral("s-") + message.id, PrepSource::Kind::slack,
                      message.channel + QStringLiteral(" · ") + message.user + QStringLiteral(": ") + text,
                      message.permalink};
}

QString PrepNoteService::gmailPermissionWarning()
{
    return tr("Gmail access wasn't granted; sign in again to include email context.");
}

QCoro::Task<PrepNote> PrepNoteService::generate(Meeting meeting, std::optional<QString> readerNotes,
                                                Environment environment, Async::Context context)
{
    // Checked before any other work: without a client no search or recap is started.
    const std::optional<KavriClient> built = environment.client ? environment.client() : std::nullopt;
    if (!built)
        throw PrepError::missingAPIKey();
    const KavriClient client = *built;

    // Not tied to the run: a cancelled note still leaves the session warm.
    if (client.hasTokenProvider())
        Async::startVoid(warmUp(client.tokenProvider()));

    Reader reader;
    if (environment.reader) {
        reader = co_await environment.reader(meeting);
        context.token.throwIfCancelled();
    }
    const bool gmailAllowed = environment.gmailAllowed && environment.gmailAllowed();

    std::optional<QString> slackToken;
    if (environment.slackToken) {
        try {
            slackToken = co_await environment.slackToken(context);
        } catch (...) {
            // An unreadable token counts as no token, and the note is made without Slack. The
            // catch also swallows a cancellation, hence the check right after it.
            slackToken.reset();
        }
        context.token.throwIfCancelled();
    }
    if (slackToken) {
        *slackToken = slackToken->trimmed();
        // A token of nothing but spaces is treated like a missing one.
        if (slackToken->isEmpty())
            slackToken.reset();
    }

    const auto setting = [&environment](const QString &key) -> qint64 {
        return environment.setting ? environment.setting(key) : 0;
    };
    const int mailDays = searchDays(setting(AppSettings::Key::prepEmailSearchDays));
    const int slackDays = searchDays(setting(AppSettings::Key::prepSlackSearchDays));
    // Settled once from the title, so that the recap, the prompts and a possible rewrite use the
    // same language.
    const QString language = PrepPrompt::language(meeting.title);

    // The recap runs alongside; it is awaited once the text and sources are ready.
    const Async::CancelToken recapToken = context.token.child();
    const Async::Context recapContext(recapToken, context.op);
    QCoro::Task<std::optional<PrepNote::SinceLast>> recap =
        recapOrNone(environment.recap, meeting, reader, language, gmailAllowed, client, recapContext);

    std::optional<Gathered> gathered;
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the recap still has to be awaited before the failure is passed on.
    std::exception_ptr failure;
    try {
        gathered.emplace(co_await gatherAndWrite(meeting, readerNotes, client, reader, gmailAllowed, slackToken,
                                                 mailDays, slackDays, language, environment, context));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing of a failed run is left running.
        recapToken.cancel();
        try {
            co_await std::move(recap);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }

    const auto monotonic = environment.monotonic;
    const auto reading = [&monotonic] { return monotonic ? monotonic() : std::chrono::milliseconds(0); };
    // Measures just the extra wait after the text was ready, not how long the recap took. A recap
    // that finished earlier logs about 0.
    const std::chrono::milliseconds waitStart = reading();
    std::optional<PrepNote::SinceLast> sinceLast;
    try {
        sinceLast = co_await std::move(recap);
    } catch (...) {
        // The recap is optional: if it fails, the note goes out without it. As the handler would
        // also hide a cancellation, the token is checked afterwards.
        sinceLast.reset();
    }
    context.token.throwIfCancelled();

    Log::Fields steps = gathered->steps;
    steps.insert(QStringLiteral("since_last_wait_ms"), elapsed(waitStart, reading()));
    // A meeting without a recurring event id logs "n/a" whatever the recap gave. "none" covers
    // both a recap that failed and one that found nothing.
    steps.insert(QStringLiteral("since_last"),
                 !meeting.recurringEventID ? QStringLiteral("n/a")
                 : sinceLast               ? QStringLiteral("ok")
                                           : QStringLiteral("none"));
    steps.insert(QStringLiteral("emails"), gathered->emails);
    steps.insert(QStringLiteral("slack_msgs"), gathered->slackMessages);
    steps.insert(QStringLiteral("language"), language);
    context.log(Log::Level::info, Log::Category::prep, QStringLiteral("generate.steps"), std::nullopt, steps);

    PrepNote note;
    note.meetingID = meeting.id;
    // The same function that fitting and prefetch compare against, so the new note fits as long as
    // the meeting's version stays the same. The people are not set here; storePeople adds them
    // later.
    note.version = noteVersion(meeting);
    note.text = gathered->text;
    note.generatedAt = environment.clock ? environment.clock->now() : QDateTime::currentDateTimeUtc();
    note.emailCount = gathered->emails;
    note.slackCount = gathered->slackMessages;
    note.sources = gathered->sources;
    note.warnings = gathered->warnings;
    note.sinceLast = sinceLast;
    co_return note;
}

// The searches, the prompts, the model's answer (rewritten when needed),
// cleaned, and the sources.
QCoro::Task<PrepNoteService::Gathered>
PrepNoteService::gatherAndWrite(Meeting meeting, std::optional<QString> readerNotes, KavriClient client, Reader reader,
                                bool gmailAllowed, std::optional<QString> slackToken, int mailDays, int slackDays,
                                QString language, Environment environment, Async::Context context)
{
    const auto monotonic = environment.monotonic;
    const auto reading = [&monotonic] { return monotonic ? monotonic() : std::chrono::milliseconds(0); };
    // Built once and given to both query builders, so mail and Slack leave out the same words.
    const QSet<QString> exclusions = reader.searchExclusions();
    const QDateTime now = environment.clock ? environment.clock->now() : QDateTime::currentDateTimeUtc();

    const QStringList queries =
        gmailAllowed ? ContextQuery::gmailQueries(meeting, reader.email, mailDays, exclusions) : QStringList();
    const std::optional<QString> slackQuery =
        slackToken ? ContextQuery::slackQuery(meeting, slackDays, now, exclusions, environment.zone) : std::nullopt;
    // A search counts as made only if there is something to ask and a service to ask. These flags
    // later separate "ok" from "skipped" and tell the prompt what was searched.
    const bool searchesMail = !queries.isEmpty() && environment.mailbox;
    const bool searchesSlack = slackToken && slackQuery && environment.slack;

    // Both tasks are created before either is awaited, so the searches overlap and the wait is
    // roughly that of the slower one.
    QCoro::Task<Async::Result<std::vector<EmailSnippet>>> mailTask =
        settle(searchMail(environment.mailbox, searchesMail ? queries : QStringList(), context));
    QCoro::Task<Async::Result<std::vector<SlackMessage>>> slackTask = settle(
        searchSlack(environment.slack, searchesSlack ? slackToken : std::nullopt, slackQuery, context));
    const std::chrono::milliseconds gatherStart = reading();

    const Async::Result<std::vector<EmailSnippet>> mailResult = co_await std::move(mailTask);
    const Async::Result<std::vector<SlackMessage>> slackResult = co_await std::move(slackTask);
    // Checked once both have ended, because settle would otherwise pass a cancellation on as an
    // ordinary search error and it would become a warning.
    context.token.throwIfCancelled();

    Gathered out;
    std::vector<EmailSnippet> mails;
    std::vector<SlackMessage> messages;
    // A failed search costs the note its material but not its existence: the message goes into the
    // warnings, the step is logged as "failed", and the list stays empty. "ok" means that the
    // search ran, even if it found nothing.
    if (mailResult.error) {
        const QString description = Log::message(mailResult.error);
        out.warnings << QStringLiteral("Gmail: ") + description;
        out.steps.insert(QStringLiteral("gmail"), QStringLiteral("failed"));
        context.log(Log::Level::warning, Log::Category::prep, QStringLiteral("gmail.failed"), description,
                    Log::describe(mailResult.error));
    } else {
        mails = *mailResult.value;
        out.steps.insert(QStringLiteral("gmail"), searchesMail ? QStringLiteral("ok") : QStringLiteral("skipped"));
    }
    if (slackResult.error) {
        const QString description = Log::message(slackResult.error);
        out.warnings << QStringLiteral("Slack: ") + description;
        out.steps.insert(QStringLiteral("slack"), QStringLiteral("failed"));
        context.log(Log::Level::warning, Log::Category::prep, QStringLiteral("slack.failed"), description,
                    Log::describe(slackResult.error));
    } else {
        messages = *slackResult.value;
        out.steps.insert(QStringLiteral("slack"), searchesSlack ? QStringLiteral("ok") : QStringLiteral("skipped"));
    }
    out.steps.insert(QStringLiteral("gather_ms"), elapsed(gatherStart, reading()));
    if (!gmailAllowed)
        out.warnings << gmailPermissionWarning();

    // Finding nothing and not searching are kept apart for the prompt. If Gmail was searched
    // without a hit and Slack was skipped, hasSources is false while searched still records mail
    // as searched. A failed search counts as not searched.
    const bool hasSources = !mails.empty() || !messages.empty();
    const PrepPrompt::Searched searched{searchesMail && !mailResult.error, searchesSlack && !slackResult.error,
                                        mailDays, slackDays};

    const std::chrono::milliseconds modelStart = reading();
    const QString system = PrepPrompt::system(hasSources, searched, language);
    const QString user = PrepPrompt::userMessage(meeting, mails, messages, reader.email, reader.name, reader.otherNames,
                                                 searched, language, readerNotes, environment.zone, environment.locale);
    // A failure here is not caught, so it ends the run and generate cancels the recap. Only the
    // rewrite below has something to fall back on.
    QString text = co_await client.complete(system, user, 1024, 0.3, false, context);
    context.token.throwIfCancelled();
    out.steps.insert(QStringLiteral("kavri_ms"), elapsed(modelStart, reading()));
    out.steps.insert(QStringLiteral("rewrite"), QStringLiteral("none"));

    // A rewrite is asked for when the answer is not in the wanted language or talks about its
    // sources. It happens at most once and its result is not tested again, which limits a note to
    // two model calls in this function.
    if (!PrepPrompt::isWritten(language, text) || citesSources(text)) {
        const QString rewriteSystem = PrepPrompt::rewriteSystem(language);
        std::optional<QString> rewritten;
        std::exception_ptr rewriteFailure;
        try {
            rewritten = co_await client.complete(rewriteSystem, text, 1024, 0.3, false, context);
        } catch (...) {
            rewriteFailure = std::current_exception();
        }
        // Comes before the outcome is judged, so that a cancelled rewrite ends the run instead of
        // being logged as a failed one.
        context.token.throwIfCancelled();
        if (rewritten) {
            text = *rewritten;
            out.steps.insert(QStringLiteral("rewrite"), QStringLiteral("ok"));
        } else {
            // The first answer stays in text, so a failed rewrite still yields a note.
            out.steps.insert(QStringLiteral("rewrite"), QStringLiteral("failed"));
            context.log(Log::Level::warning, Log::Category::prep, QStringLiteral("rewrite.failed"),
                        Log::message(rewriteFailure), Log::describe(rewriteFailure));
        }
    }

    // Applied to whichever text was kept, so the clean-up also covers a first answer whose rewrite
    // failed.
    out.text = readerForms(PrepPrompt::stripSourceTalk(text));
    // Lists what the searches returned, mail before Slack, whether or not the model made use of
    // it. The counts below therefore add up to the length of this list.
    for (const auto &mail : mails)
        out.sources.push_back(mailSource(mail, reader.email));
    for (const auto &message : messages)
        out.sources.push_back(slackSource(message));
    out.emails = static_cast<qint64>(mails.size());
    out.slackMessages = static_cast<qint64>(messages.size());
    co_return out;
}
