/*
 * Looks up names, photos, titles and departments by lower-case e-mail address in one held
 * snapshot, filled from people.json or from the paged directory listing. enrich() and person()
 * both go through load(), which chooses between memory, file and a refresh. refresh() joins or
 * starts the fetch, runRefresh() stamps its result with the account, and finish() puts it in
 * memory and on disk. Account and refresh generation are noted before load() first waits and
 * compared after each wait, so a sign-out or clear() in between yields no answer.
 */
#include "Services/Google/PeopleDirectory.h"
#include "Support/ServiceEndpoints.h"

#include "Auth/GoogleAuth.h"
#include "Support/AppInfo.h"
#include "Support/HTTP.h"
#include "Support/Log.h"
#include "Support/TextUtils.h"
#include "Support/StoredJSON.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

// ---- The file ----

namespace {

std::optional<PeopleDirectory::Snapshot> readFile(const QString &path)
{
    return StoredJSON::load<PeopleDirectory::Snapshot>(path, Log::Category::people);
}

void saveFile(const QString &path, const PeopleDirectory::Snapshot &snapshot)
{
    StoredJSON::save(snapshot, path, Log::Category::people);
}

} // namespace

// ---- The directory ----

struct PeopleDirectory::State {
    // May be outdated or belong to an account no longer signed in; load() checks both before
    // answering from it.
    std::optional<Snapshot> snapshot;
    // Refreshes keyed by the account's stamp ("" for an account without an address).
    Async::SharedLoad<std::optional<Snapshot>> refreshes;
    QString filePath;
    ScopeTest hasDirectoryScope;
    Fetch fetch;
    AccountSource account;
    std::shared_ptr<Async::Clock> clock;
    // When the latest refresh failed, absent after a success or clear(). It is not written to the
    // file, so a new process may try at once.
    std::optional<QDateTime> failedAt;

    // Worked out anew at each call because the account can change during a wait. Lower-casing
    // keeps two spellings of one address from counting as two accounts.
    std::optional<QString> accountRef() const
    {
        const auto email = account ? account() : std::nullopt;
        if (!email)
            return std::nullopt;
        return Log::ref(email->toLower());
    }
    // Of the current format and of the signed-in account (an absent stamp
    // matches an account without an address).
    bool isCurrent(const Snapshot &s) const
    {
        // An unstamped snapshot fails this test once the account has an address, yet isForeign()
        // lets it pass: load() then waits for a refresh and keeps the snapshot as a fallback.
        return s.version == Snapshot::currentVersion && s.account == accountRef();
    }
    bool isFresh(const Snapshot &s) const
    {
        // The limit itself is outdated: 86399 seconds is fresh, 86400 is not.
        return isCurrent(s) && s.loadedAt.secsTo(clock->now()) < PeopleDirectory::freshSeconds;
    }
    // A snapshot stamped with another account is not ours to answer with.
    bool isForeign(const Snapshot &s) const { return s.account && s.account != accountRef(); }
};

// hasDirectoryScope, fetch and clock are used without a check and must be set; an empty account
// source counts as no account.
PeopleDirectory::PeopleDirectory(QString filePath, ScopeTest hasDirectoryScope, Fetch fetch, AccountSource account,
                                 std::shared_ptr<Async::Clock> clock)
    : m_state(std::make_shared<State>())
{
    m_state->filePath = std::move(filePath);
    m_state->hasDirectoryScope = std::move(hasDirectoryScope);
    m_state->fetch = std::move(fetch);
    m_state->account = std::move(account);
    m_state->clock = std::move(clock);
}

// Every answer is a copy of the held snapshot: QCoro moves from an lvalue
// given to co_return, which would empty what is held.
QCoro::Task<std::optional<PeopleDirectory::Snapshot>> PeopleDirectory::load(std::shared_ptr<State> state)
{
    // Dropped before anything can answer from it, since the fallbacks below return the held copy
    // without testing its account again.
    if (state->snapshot && state->isForeign(*state->snapshot))
        state->snapshot.reset();
    if (state->snapshot && state->isFresh(*state->snapshot))
        co_return std::optional<Snapshot>(state->snapshot);

    if (!state->snapshot) {
        // The file is read only while memory holds nothing. An outdated copy is kept too, as the
        // answer when no refresh is possible or while one runs.
        if (auto stored = readFile(state->filePath); stored && !state->isForeign(*stored)) {
            state->snapshot = std::move(stored);
            if (state->isFresh(*state->snapshot))
                co_return std::optional<Snapshot>(state->snapshot);
        }
    }

    const quint64 generation = state->refreshes.generation();
    const auto account = state->accountRef();
    const bool scope = co_await state->hasDirectoryScope();
    if (state->refreshes.generation() != generation || state->accountRef() != account)
        co_return std::nullopt;
    // Without the scope no refresh starts, and the held copy answers whatever its age.
    if (!scope)
        co_return std::optional<Snapshot>(state->snapshot);
    // After a failure 600 seconds ago the held copy, or nothing, is the answer without a request;
    // from 1800 seconds on the fetch is tried again.
    if (state->failedAt && state->failedAt->secsTo(state->clock->now()) < failureBackoffSeconds)
        co_return std::optional<Snapshot>(state->snapshot);

    auto running = refresh(state);
    // An older copy of this account answers at once; the refresh goes on.
    if (state->snapshot && state->isCurrent(*state->snapshot)) {
        // The result reaches the directory through finish(), so this caller need not wait for it.
        Async::start<std::optional<Snapshot>>(std::move(running));
        co_return std::optional<Snapshot>(state->snapshot);
    }

    std::optional<Snapshot> result = co_await std::move(running);
    // Answered only while the directory and the account are still the ones asked for.
    if (state->refreshes.generation() != generation || state->accountRef() != account)
        co_return std::nullopt;
    // A failed refresh falls back to what is held now, which may be nothing.
    if (!result)
        co_return std::optional<Snapshot>(state->snapshot);
    co_return result;
}

// Joins the refresh of the signed-in account, or starts one.
QCoro::Task<std::optional<PeopleDirectory::Snapshot>> PeopleDirectory::refresh(const std::shared_ptr<State> &state)
{
    const QDateTime started = state->clock->now();
    const auto account = state->accountRef();
    // The load is kept inside State, so a strong pointer in its callbacks could form a cycle that
    // keeps both alive. The fetch is copied for the same reason: it can run without State.
    const std::weak_ptr<State> weak = state;
    const Fetch fetch = state->fetch;
    const Async::SharedLoad<std::optional<Snapshot>>::Make make = [weak, fetch, account](Async::CancelToken token) {
        return runRefresh(weak, fetch, account, token);
    };
    const Async::SharedLoad<std::optional<Snapshot>>::Store store = [weak, account, started](const std::optional<Snapshot> &s) {
        if (const auto held = weak.lock())
            finish(*held, s, account, started);
    };
    return state->refreshes.run(account.value_or(QString()), make, store);
}

// The fetch, stamped with the account; a failure is logged and ends as no snapshot.
QCoro::Task<std::optional<PeopleDirectory::Snapshot>> PeopleDirectory::runRefresh(std::weak_ptr<State> weak, Fetch fetch,
                                                                                  std::optional<QString> account,
                                                                                  Async::CancelToken token)
{
    std::optional<Snapshot> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await fetch(token);
        // This is the account the refresh was started for, not the one signed in when it ends;
        // finish() compares the two.
        fetched->account = account;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Cancelled by clear(): nothing to note, and nothing is stored.
        if (token.isCancelled())
            co_return std::nullopt;
        Log::shared().write(Log::Level::warning, Log::Category::people, QStringLiteral("directory.failed"),
                            Log::message(failure), Log::describe(failure));
    }
    // Empty after a failure, which finish() takes as the start of the 1800-second pause.
    co_return fetched;
}

// Keeps what a current refresh brought (or notes its failure), unless the account changed meanwhile.
void PeopleDirectory::finish(State &state, const std::optional<Snapshot> &snapshot, const std::optional<QString> &account,
                             const QDateTime &started)
{
    if (state.accountRef() != account)
        return;
    if (!snapshot) {
        state.failedAt = state.clock->now();
        return;
    }
    state.snapshot = snapshot;
    state.failedAt.reset();
    // Written after the account test above, so a refresh that outlived its account does not
    // overwrite the file.
    saveFile(state.filePath, *state.snapshot);
    Log::shared().write(Log::Level::info, Log::Category::people, QStringLiteral("directory.loaded"), std::nullopt,
                        Log::Fields{{QStringLiteral("people"), static_cast<qint64>(state.snapshot->people.size())},
                                    {QStringLiteral("ms"), started.msecsTo(state.clock->now())}});
}

QCoro::Task<std::vector<Meeting>> PeopleDirectory::enrich(std::vector<Meeting> meetings)
{
    // The coroutine gets the shared State instead of `this`, so a suspended call keeps alive what
    // it works on.
    return enrichIn(m_state, std::move(meetings));
}

QCoro::Task<std::vector<Meeting>> PeopleDirectory::enrichIn(std::shared_ptr<State> state, std::vector<Meeting> meetings)
{
    const auto snapshot = co_await load(state);
    // Without a directory the meetings go back as they came; enriching is an extra and does not
    // fail for lack of data.
    if (!snapshot || snapshot->people.empty())
        co_return meetings;
    for (auto &meeting : meetings) {
        for (auto &attendee : meeting.attendees) {
            // The map's keys are lower case, so the address must be folded before the lookup.
            const auto it = snapshot->people.find(attendee.email.toLower());
            if (it == snapshot->people.end())
                continue;
            // A name that came with the meeting wins over the directory's; blanks alone count as
            // no name.
            if (!attendee.name || attendee.name->trimmed().isEmpty())
                attendee.name = it->second.name;
            // Unlike the name, this is set at each match, so an entry without a photo leaves the
            // attendee without one.
            attendee.photoURL = it->second.photoURL;
        }
    }
    co_return meetings;
}

QCoro::Task<std::optional<PeopleDirectory::Person>> PeopleDirectory::person(std::optional<QString> email)
{
    return personIn(m_state, std::move(email));
}

QCoro::Task<std::optional<PeopleDirectory::Person>> PeopleDirectory::personIn(std::shared_ptr<State> state,
                                                                              std::optional<QString> email)
{
    // Returns before load(), so a missing address neither reads the file nor starts a refresh.
    if (!email)
        co_return std::nullopt;
    const auto snapshot = co_await load(state);
    if (!snapshot)
        co_return std::nullopt;
    const auto it = snapshot->people.find(email->toLower());
    if (it == snapshot->people.end())
        co_return std::nullopt;
    co_return std::optional<Person>(it->second);
}

void PeopleDirectory::clear()
{
    m_state->snapshot.reset();
    m_state->failedAt.reset();
    // If the file stayed, the next load() could read the forgotten directory back.
    QFile::remove(m_state->filePath);
    // Cancelled last: its waiters resume only after the directory is already empty.
    m_state->refreshes.reset();
}

// ---- Fetching ----

QUrl PeopleDirectory::sizedPhoto(const QUrl &url, int pixels)
{
    // Matches a size suffix at the very end only. With 96 pixels, "=s100" and "=s100-p-k" both
    // become "=s96-c", while an address ending in "photo.jpg" gets the suffix appended.
    static const QRegularExpression suffix(QStringLiteral("=s\\d+(-[a-z]+)*$"));
    // The encoded text: the decoded form ("%20" as a blank) does not parse again.
    QString text = url.toString(QUrl::FullyEncoded);
    const QString sized = QStringLiteral("=s%1-c").arg(pixels);
    const auto match = suffix.match(text);
    if (match.hasMatch())
        text.replace(match.capturedStart(), match.capturedLength(), sized);
    else
        text.append(sized);
    const QUrl result(text, QUrl::StrictMode);
    return result.isValid() ? result : url;
}

QUrl PeopleDirectory::pageURL(const QString &base, const std::optional<QString> &pageToken)
{
    HTTP::Pairs pairs{{QStringLiteral("readMask"), QStringLiteral("names,photos,emailAddresses,organizations")},
                      {QStringLiteral("sources"), QStringLiteral("DIRECTORY_SOURCE_TYPE_DOMAIN_PROFILE")},
                      {QStringLiteral("pageSize"), QString::number(pageSize)}};
    // Only the token differs between pages; mask, source and page size stay the same throughout a
    // listing.
    if (pageToken)
        pairs.append({QStringLiteral("pageToken"), *pageToken});
    return HTTP::url(base + QStringLiteral("/v1/people:listDirectoryPeople"), pairs);
}

namespace {

bool isPrimary(const std::optional<PeopleDirectory::DirectoryPage::Metadata> &metadata)
{
    // Missing metadata or a missing flag counts as not primary, so the callers fall back to the
    // first item.
    return metadata && metadata->primary.value_or(false);
}

PeopleDirectory::Person personOf(const PeopleDirectory::DirectoryPage::Entry &entry)
{
    PeopleDirectory::Person person;
    if (entry.names && !entry.names->empty()) {
        const auto &names = *entry.names;
        const auto primary = std::find_if(names.begin(), names.end(), [](const auto &n) { return isPrimary(n.metadata); });
        // A primary name without display text also falls back to the first name in the list, which
        // may itself have none.
        if (primary != names.end() && primary->displayName)
            person.name = primary->displayName;
        else
            person.name = names.front().displayName;
    }
    if (entry.photos) {
        const auto &photos = *entry.photos;
        // The first photo not marked as default is the one candidate; when it has no usable
        // address, later photos are not tried.
        const auto photo = std::find_if(photos.begin(), photos.end(), [](const auto &p) { return !p.isDefault.value_or(false); });
        if (photo != photos.end() && photo->url) {
            const QUrl url(*photo->url, QUrl::StrictMode);
            // QUrl accepts a relative reference as valid, but it names no host to load a picture
            // from.
            if (url.isValid() && !url.isRelative())
                person.photoURL = PeopleDirectory::sizedPhoto(url, 96);
        }
    }
    if (entry.organizations && !entry.organizations->empty()) {
        const auto &orgs = *entry.organizations;
        const auto primary = std::find_if(orgs.begin(), orgs.end(), [](const auto &o) { return isPrimary(o.metadata); });
        // Title and department come from the same organisation: with a first item A and a primary
        // item B, both are B's, even if B has no title.
        const auto &org = primary != orgs.end() ? *primary : orgs.front();
        person.title = TextUtils::trimmedOrNone(org.title);
        person.department = TextUtils::trimmedOrNone(org.department);
    }
    return person;
}

} // namespace

QCoro::Task<PeopleDirectory::Snapshot> PeopleDirectory::fetchAll(PageSource page, std::shared_ptr<Async::Clock> clock,
                                                                 Async::CancelToken token)
{
    Snapshot snapshot;
    snapshot.version = Snapshot::currentVersion;
    const std::function<QCoro::Task<DirectoryPage>(std::optional<QString>)> read = [page, token](std::optional<QString> pageToken) {
        return page(std::move(pageToken), token);
    };
    // Writes into the local snapshot by reference, which holds because this coroutine awaits the
    // paging before it returns.
    const std::function<void(const DirectoryPage &)> take = [&snapshot](const DirectoryPage &answer) {
        for (const auto &entry : answer.people.value_or(std::vector<DirectoryPage::Entry>{})) {
            const Person person = personOf(entry);
            // A person is filed under each of their addresses. When two entries share an address,
            // the one read later replaces the earlier.
            for (const auto &email : entry.emailAddresses.value_or(std::vector<DirectoryPage::Email>{}))
                if (email.value)
                    snapshot.people.insert_or_assign(email.value->toLower(), person);
        }
    };
    auto pages = Async::forEachPage<DirectoryPage>(maxPages, read, take, token);
    // An exception from the paging leaves the function here, so a partly read directory is not
    // handed on as a snapshot.
    co_await std::move(pages);
    snapshot.loadedAt = clock->now();
    co_return snapshot;
}

namespace {

// base and api are taken by value: the coroutine may still be suspended after the function object
// that called it is gone.
QCoro::Task<PeopleDirectory::DirectoryPage> requestPage(QString base, GoogleAPI::Client api, std::optional<QString> token,
                                                        Async::CancelToken cancel)
{
    // A page holds up to a thousand people: it is decoded on the worker pool.
    auto request = api.getOffMain<PeopleDirectory::DirectoryPage>(PeopleDirectory::pageURL(base, token),
                                                                  Async::Context{cancel, {}});
    co_return co_await std::move(request);
}

} // namespace

PeopleDirectory::Fetch PeopleDirectory::directoryFetch(QString base, GoogleAPI::Client api)
{
    return [base, api](Async::CancelToken token) {
        PageSource page = [base, api](std::optional<QString> pageToken, Async::CancelToken cancel) {
            return requestPage(base, api, std::move(pageToken), std::move(cancel));
        };
        // The snapshot's time comes from the client's clock, while isFresh() reads the directory's
        // own, so the two must agree.
        return fetchAll(std::move(page), api.clock(), std::move(token));
    };
}

namespace {

// Has nothing to wait for; it is a coroutine to fit ScopeTest.
QCoro::Task<bool> signedInHasDirectoryScope()
{
    co_return GoogleAuth::shared().hasScope(GoogleAuth::directoryScope);
}

} // namespace

PeopleDirectory &PeopleDirectory::shared()
{
    // Built at the first call and kept for the life of the process, so the support folder and
    // service address are settled then. Account and scope are looked up through functions and
    // follow later sign-ins.
    static PeopleDirectory directory(QDir(AppInfo::supportDirectory()).filePath(QStringLiteral("people.json")),
                                     &signedInHasDirectoryScope,
                                     directoryFetch(ServiceEndpoints::resolve(ServiceEndpoints::Service::googleAPIs, defaultBase), GoogleAPI::Client::signedIn()), &GoogleAPI::signedInEmail);
    return directory;
}
