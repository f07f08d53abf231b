#include "Services/Google/PeopleDirectory.h"

#include "Auth/GoogleAuth.h"
#include "Support/AppInfo.h"
#include "Support/HTTP.h"
#include "Support/Log.h"
#include "Support/StoredJSON.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

// ---- Records ----

QJsonObject PeopleDirectory::Person::toJSON() const
{
    QJsonObject json;
    if (name)
        json.insert(QStringLiteral("name"), *name);
    if (photoURL)
        // Encoded form: the decoded one ("%20" as a blank) would not read back.
        json.insert(QStringLiteral("photoURL"), photoURL->toString(QUrl::FullyEncoded));
    if (title)
        json.insert(QStringLiteral("title"), *title);
    if (department)
        json.insert(QStringLiteral("department"), *department);
    return json;
}

PeopleDirectory::Person PeopleDirectory::Person::fromJSON(const JSONReader &json)
{
    Person person;
    json.toObject();
    person.name = json.optionalString(QStringLiteral("name"));
    if (const auto photo = json.optionalString(QStringLiteral("photoURL"))) {
        const QUrl url(*photo, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            json.at(QStringLiteral("photoURL")).fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."));
        person.photoURL = url;
    }
    person.title = json.optionalString(QStringLiteral("title"));
    person.department = json.optionalString(QStringLiteral("department"));
    return person;
}

QJsonObject PeopleDirectory::Snapshot::toJSON() const
{
    QJsonObject map;
    for (const auto &[email, person] : people)
        map.insert(email, person.toJSON());
    QJsonObject json{{QStringLiteral("loadedAt"), iso8601(loadedAt)}, {QStringLiteral("people"), map}};
    if (version)
        json.insert(QStringLiteral("version"), *version);
    if (account)
        json.insert(QStringLiteral("account"), *account);
    return json;
}

PeopleDirectory::Snapshot PeopleDirectory::Snapshot::fromJSON(const JSONReader &json)
{
    Snapshot snapshot;
    snapshot.version = json.optionalInteger(QStringLiteral("version"));
    snapshot.loadedAt = json.date(QStringLiteral("loadedAt"));
    const JSONReader people = json.at(QStringLiteral("people"));
    const QJsonObject map = people.toObject();
    for (auto it = map.begin(); it != map.end(); ++it)
        snapshot.people.emplace(it.key(), Person::fromJSON(people.at(it.key())));
    snapshot.account = json.optionalString(QStringLiteral("account"));
    return snapshot;
}

namespace {

std::optional<PeopleDirectory::DirectoryPage::Metadata> readMetadata(const JSONReader &owner)
{
    const auto metadata = owner.optional(QStringLiteral("metadata"));
    if (!metadata)
        return std::nullopt;
    metadata->toObject();
    return PeopleDirectory::DirectoryPage::Metadata{metadata->optionalBool(QStringLiteral("primary"))};
}

template <typename T>
std::optional<std::vector<T>> readList(const JSONReader &owner, const QString &key,
                                       const std::function<T(const JSONReader &)> &read)
{
    const auto items = owner.optionalArray(key);
    if (!items)
        return std::nullopt;
    std::vector<T> out;
    for (const auto &item : *items) {
        item.toObject();
        out.push_back(read(item));
    }
    return out;
}

} // namespace

PeopleDirectory::DirectoryPage PeopleDirectory::DirectoryPage::fromJSON(const JSONReader &json)
{
    DirectoryPage page;
    json.toObject();
    page.nextPageToken = json.optionalString(QStringLiteral("nextPageToken"));
    page.people = readList<Entry>(json, QStringLiteral("people"), [](const JSONReader &entry) {
        Entry e;
        e.names = readList<Name>(entry, QStringLiteral("names"), [](const JSONReader &n) {
            return Name{n.optionalString(QStringLiteral("displayName")), readMetadata(n)};
        });
        e.photos = readList<Photo>(entry, QStringLiteral("photos"), [](const JSONReader &p) {
            return Photo{p.optionalString(QStringLiteral("url")), p.optionalBool(QStringLiteral("default"))};
        });
        e.emailAddresses = readList<Email>(entry, QStringLiteral("emailAddresses"), [](const JSONReader &m) {
            return Email{m.optionalString(QStringLiteral("value"))};
        });
        e.organizations = readList<Organization>(entry, QStringLiteral("organizations"), [](const JSONReader &o) {
            return Organization{o.optionalString(QStringLiteral("title")), o.optionalString(QStringLiteral("department")),
                                readMetadata(o)};
        });
        return e;
    });
    return page;
}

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
    std::optional<Snapshot> snapshot;
    Async::Shared<std::optional<Snapshot>> loadTask;
    QString filePath;
    ScopeTest hasDirectoryScope;
    Fetch fetch;
    AccountSource account;
    std::shared_ptr<Async::Clock> clock;
    qint64 generation = 0;
    std::optional<QDateTime> failedAt;

    std::optional<QString> accountRef() const
    {
        const auto email = account ? account() : std::nullopt;
        if (!email)
            return std::nullopt;
        return Log::ref(email->toLower());
    }
    // Of the current format and of the signed-in account.
    bool isCurrent(const Snapshot &s) const
    {
        return s.version == Snapshot::currentVersion && s.account && s.account == accountRef();
    }
    bool isFresh(const Snapshot &s) const
    {
        return isCurrent(s) && s.loadedAt.secsTo(clock->now()) < PeopleDirectory::freshSeconds;
    }
    // A snapshot stamped with another account is not ours to answer with.
    bool isForeign(const Snapshot &s) const { return s.account && s.account != accountRef(); }
};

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
    if (state->snapshot && state->isForeign(*state->snapshot))
        state->snapshot.reset();
    if (state->snapshot && state->isFresh(*state->snapshot))
        co_return std::optional<Snapshot>(state->snapshot);

    if (!state->snapshot) {
        if (auto stored = readFile(state->filePath); stored && !state->isForeign(*stored)) {
            state->snapshot = std::move(stored);
            if (state->isFresh(*state->snapshot))
                co_return std::optional<Snapshot>(state->snapshot);
        }
    }

    const qint64 generation = state->generation;
    const bool scope = co_await state->hasDirectoryScope();
    if (state->generation != generation)
        co_return std::nullopt;
    if (!scope)
        co_return std::optional<Snapshot>(state->snapshot);
    if (state->failedAt && state->failedAt->secsTo(state->clock->now()) < failureBackoffSeconds)
        co_return std::optional<Snapshot>(state->snapshot);

    const auto refresh = refreshTask(state);
    if (state->snapshot && state->isCurrent(*state->snapshot))
        co_return std::optional<Snapshot>(state->snapshot);

    std::optional<Snapshot> result = co_await refresh.wait();
    if (state->generation != generation)
        co_return std::nullopt;
    co_return result;
}

Async::Shared<std::optional<PeopleDirectory::Snapshot>> PeopleDirectory::refreshTask(const std::shared_ptr<State> &state)
{
    if (state->loadTask.isValid())
        return state->loadTask;
    const QDateTime started = state->clock->now();
    const qint64 generation = state->generation;
    const auto account = state->accountRef();
    auto task = Async::Shared<std::optional<Snapshot>>::start([state, generation, started, account](Async::CancelToken token) {
        return runRefresh(state, generation, started, account, token);
    });
    // A refresh that ended without suspending has already been finished.
    if (!task.isFinished())
        state->loadTask = task;
    return task;
}

QCoro::Task<std::optional<PeopleDirectory::Snapshot>> PeopleDirectory::runRefresh(std::shared_ptr<State> state,
                                                                                  qint64 startGeneration,
                                                                                  QDateTime started,
                                                                                  std::optional<QString> account,
                                                                                  Async::CancelToken token)
{
    std::optional<Snapshot> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await state->fetch(token);
        fetched->account = account;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (token.isCancelled())
            co_return std::nullopt;
        Log::shared().write(Log::Level::warning, Log::Category::people, QStringLiteral("directory.failed"),
                            Log::message(failure), Log::describe(failure));
    }
    co_return finish(*state, std::move(fetched), startGeneration, started);
}

std::optional<PeopleDirectory::Snapshot> PeopleDirectory::finish(State &state, std::optional<Snapshot> snapshot,
                                                                 qint64 startGeneration, const QDateTime &started)
{
    if (state.generation != startGeneration)
        return std::nullopt;
    state.loadTask = {};
    if (!snapshot) {
        state.failedAt = state.clock->now();
        return state.snapshot;
    }
    state.snapshot = std::move(snapshot);
    state.failedAt.reset();
    saveFile(state.filePath, *state.snapshot);
    Log::shared().write(Log::Level::info, Log::Category::people, QStringLiteral("directory.loaded"), std::nullopt,
                        Log::Fields{{QStringLiteral("people"), static_cast<qint64>(state.snapshot->people.size())},
                                    {QStringLiteral("ms"), started.msecsTo(state.clock->now())}});
    return state.snapshot;
}

QCoro::Task<std::vector<Meeting>> PeopleDirectory::enrich(std::vector<Meeting> meetings)
{
    return enrichIn(m_state, std::move(meetings));
}

QCoro::Task<std::vector<Meeting>> PeopleDirectory::enrichIn(std::shared_ptr<State> state, std::vector<Meeting> meetings)
{
    const auto snapshot = co_await load(state);
    if (!snapshot || snapshot->people.empty())
        co_return meetings;
    for (auto &meeting : meetings) {
        for (auto &attendee : meeting.attendees) {
            const auto it = snapshot->people.find(attendee.email.toLower());
            if (it == snapshot->people.end())
                continue;
            if (!attendee.name || attendee.name->trimmed().isEmpty())
                attendee.name = it->second.name;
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
    const auto running = m_state->loadTask;
    m_state->loadTask = {};
    m_state->snapshot.reset();
    m_state->generation += 1;
    m_state->failedAt.reset();
    QFile::remove(m_state->filePath);
    // Cancelled last: its waiters resume only after the directory is already empty.
    running.cancel();
}

// ---- Fetching ----

QUrl PeopleDirectory::sizedPhoto(const QUrl &url, int pixels)
{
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
    if (pageToken)
        pairs.append({QStringLiteral("pageToken"), *pageToken});
    return HTTP::url(base + QStringLiteral("/v1/people:listDirectoryPeople"), pairs);
}

namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool isPrimary(const std::optional<PeopleDirectory::DirectoryPage::Metadata> &metadata)
{
    return metadata && metadata->primary.value_or(false);
}

PeopleDirectory::Person personOf(const PeopleDirectory::DirectoryPage::Entry &entry)
{
    PeopleDirectory::Person person;
    if (entry.names && !entry.names->empty()) {
        const auto &names = *entry.names;
        const auto primary = std::find_if(names.begin(), names.end(), [](const auto &n) { return isPrimary(n.metadata); });
        if (primary != names.end() && primary->displayName)
            person.name = primary->displayName;
        else
            person.name = names.front().displayName;
    }
    if (entry.photos) {
        const auto &photos = *entry.photos;
        const auto photo = std::find_if(photos.begin(), photos.end(), [](const auto &p) { return !p.isDefault.value_or(false); });
        if (photo != photos.end() && photo->url) {
            const QUrl url(*photo->url, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative())
                person.photoURL = PeopleDirectory::sizedPhoto(url, 96);
        }
    }
    if (entry.organizations && !entry.organizations->empty()) {
        const auto &orgs = *entry.organizations;
        const auto primary = std::find_if(orgs.begin(), orgs.end(), [](const auto &o) { return isPrimary(o.metadata); });
        const auto &org = primary != orgs.end() ? *primary : orgs.front();
        person.title = trimmedOrNone(org.title);
        person.department = trimmedOrNone(org.department);
    }
    return person;
}

} // namespace

QCoro::Task<PeopleDirectory::Snapshot> PeopleDirectory::fetchAll(PageSource page, std::shared_ptr<Async::Clock> clock,
                                                                 Async::CancelToken token)
{
    Snapshot snapshot;
    snapshot.version = Snapshot::currentVersion;
    std::optional<QString> pageToken;
    for (int counter = 0;; ++counter) {
        token.throwIfCancelled();
        const DirectoryPage answer = co_await page(pageToken, token);
        for (const auto &entry : answer.people.value_or(std::vector<DirectoryPage::Entry>{})) {
            const Person person = personOf(entry);
            for (const auto &email : entry.emailAddresses.value_or(std::vector<DirectoryPage::Email>{}))
                if (email.value)
                    snapshot.people.insert_or_assign(email.value->toLower(), person);
        }
        if (!answer.nextPageToken || counter == maxPages - 1)
            break;
        pageToken = answer.nextPageToken;
    }
    snapshot.loadedAt = clock->now();
    co_return snapshot;
}

namespace {

QCoro::Task<PeopleDirectory::DirectoryPage> requestPage(QString base, GoogleAPI::Client api, std::optional<QString> token,
                                                        Async::CancelToken cancel)
{
    auto request = api.get<PeopleDirectory::DirectoryPage>(PeopleDirectory::pageURL(base, token), Async::Context{cancel, {}});
    co_return co_await std::move(request);
}

} // namespace

PeopleDirectory::Fetch PeopleDirectory::directoryFetch(QString base, GoogleAPI::Client api)
{
    return [base, api](Async::CancelToken token) {
        PageSource page = [base, api](std::optional<QString> pageToken, Async::CancelToken cancel) {
            return requestPage(base, api, std::move(pageToken), std::move(cancel));
        };
        return fetchAll(std::move(page), api.clock(), std::move(token));
    };
}

namespace {

QCoro::Task<bool> signedInHasDirectoryScope()
{
    co_return GoogleAuth::shared().hasScope(GoogleAuth::directoryScope);
}

} // namespace

PeopleDirectory &PeopleDirectory::shared()
{
    static PeopleDirectory directory(QDir(AppInfo::supportDirectory()).filePath(QStringLiteral("people.json")),
                                     &signedInHasDirectoryScope,
                                     directoryFetch(defaultBase, GoogleAPI::Client::signedIn()), &GoogleAPI::signedInEmail);
    return directory;
}
