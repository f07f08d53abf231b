/*
 * Loads the destinations for the share window and posts the note, publishing results through
 * setters that signal only real changes. loadIn obtains a loader, checks the granted scopes,
 * gathers people and channels, and publishes them just before the ready state. sendIn reads the
 * stored token again, compares it with the one the load recorded, then posts. Both coroutines hold
 * the model by shared pointer, so it outlives their suspensions. The load counter tells a resumed
 * load that a newer one has begun, so a load must compare it after waiting and before publishing.
 */
#include "Services/Slack/SlackShareModel.h"

#include "Services/Slack/SlackError.h"
#include "Services/Slack/SlackShare.h"
#include "Support/Keychain.h"
#include "Support/Log.h"
#include "Support/TextCut.h"

#include <algorithm>

using SlackShare::Destination;

const QString SlackShareModel::tokenKey = QStringLiteral("slack.userToken");

namespace {

// The stored Slack token, trimmed; none when absent or blank.
std::optional<QString> trimmedToken(const std::optional<QString> &stored)
{
    if (!stored)
        return std::nullopt;
    const QString token = stored->trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

bool grantsAll(const QSet<QString> &granted, const QSet<QString> &needed)
{
    // An empty needed set counts as granted.
    return std::all_of(needed.begin(), needed.end(), [&](const QString &scope) { return granted.contains(scope); });
}

// An error at error level, or at warning level with "offline" when the network was the cause.
void logFailure(const QString &event, const std::exception_ptr &error, Log::Fields fields)
{
    const bool offline = Log::isNoNetwork(error);
    fields = Log::withError(std::move(fields), error);
    if (offline)
        fields.insert(QStringLiteral("offline"), true);
    Log::shared().write(offline ? Log::Level::warning : Log::Level::error, Log::Category::slack, event, Log::message(error),
                        fields);
}

} // namespace

std::shared_ptr<SlackShareModel> SlackShareModel::create(QString text, QString meetingRef, QStringList attendeeEmails,
                                                         Loader loader, QString slackBaseURL,
                                                         std::shared_ptr<Async::Clock> clock,
                                                         std::optional<Keychain> keychain)
{
    // Shared ownership is required here: load() and send() call shared_from_this(), which throws
    // std::bad_weak_ptr for an object no shared_ptr owns. The constructor is public only so that
    // make_shared can reach it, and the private Passkey type steers callers to this function.
    return std::make_shared<SlackShareModel>(Passkey{}, std::move(text), std::move(meetingRef), std::move(attendeeEmails),
                                             std::move(loader), std::move(slackBaseURL), std::move(clock),
                                             keychain ? std::move(*keychain) : Keychain::system());
}

// A null clock is replaced by the system clock here, so sendIn uses m_clock without checking it.
SlackShareModel::SlackShareModel(Passkey, QString text, QString meetingRef, QStringList attendeeEmails, Loader loader,
                                 QString slackBaseURL, std::shared_ptr<Async::Clock> clock, Keychain keychain)
    : m_text(std::move(text)),
      m_meetingRef(std::move(meetingRef)),
      m_attendeeEmails(std::move(attendeeEmails)),
      m_loader(std::move(loader)),
      m_slackBaseURL(std::move(slackBaseURL)),
      m_clock(clock ? std::move(clock) : Async::Clock::system()),
      m_keychain(std::move(keychain))
{
}

SlackShareModel::~SlackShareModel() = default;

QCoro::Task<std::shared_ptr<SlackShareLoading>> SlackShareModel::storedTokenLoader(Keychain keychain, QString slackBaseURL)
{
    const QString key = SlackShareModel::tokenKey;
    // A blank stored value ends up the same as an absent one: a null loader, which means not
    // connected.
    const auto token = trimmedToken(co_await keychain.readString(key));
    if (!token)
        co_return std::shared_ptr<SlackShareLoading>();
    co_return SlackShareLoading::service(SlackService(*token, std::move(slackBaseURL)));
}

// --- Published fields ---

void SlackShareModel::setState(State state)
{
    // State equality covers the text and the link too, so two failures with different texts both
    // signal. The model starts in the loading state, so the first load's loading() emits nothing.
    if (m_state == state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

void SlackShareModel::setDestinations(std::vector<Destination> destinations)
{
    // The comparison covers order and every field, so a reload that only changes a name or a
    // picture still signals.
    if (m_destinations == destinations)
        return;
    m_destinations = std::move(destinations);
    emit destinationsChanged();
}

void SlackShareModel::setSelected(std::optional<Destination> destination)
{
    // Unlike loadIn, which matches a selection by id alone, this compares the whole destination.
    if (m_selected == destination)
        return;
    m_selected = std::move(destination);
    emit selectedChanged();
}

void SlackShareModel::setQuery(QString query)
{
    if (m_query == query)
        return;
    m_query = std::move(query);
    emit queryChanged();
}

void SlackShareModel::setChannelsUnavailable(bool value)
{
    if (m_channelsUnavailable == value)
        return;
    m_channelsUnavailable = value;
    emit channelsUnavailableChanged();
}

void SlackShareModel::setPeopleUnavailable(bool value)
{
    if (m_peopleUnavailable == value)
        return;
    m_peopleUnavailable = value;
    emit peopleUnavailableChanged();
}

// --- Loading ---

QCoro::Task<void> SlackShareModel::load()
{
    return loadIn(shared_from_this());
}

// Stands in for the channel request when the scopes are missing, so that loadIn awaits the same
// task type either way.
QCoro::Task<std::vector<Destination>> SlackShareModel::noChannels()
{
    co_return std::vector<Destination>();
}

QCoro::Task<void> SlackShareModel::loadIn(std::shared_ptr<SlackShareModel> self)
{
    // Each load takes the next number. If load 1 is suspended when load 2 starts, the counter
    // becomes 2, and load 1 resumes with 1, sees the mismatch and returns without publishing.
    const quint64 revision = ++self->m_loadRevision;
    std::shared_ptr<SlackShareLoading> loader;
    // The token the destinations come from (its log reference): a post goes
    // out only with that token, so never to one workspace's channel with
    // another's token.
    std::optional<QString> tokenRef;
    if (self->m_loader) {
        // With a caller's loader tokenRef stays empty, which turns off the changed-token
        // comparison in sendIn.
        loader = self->m_loader();
    } else {
        const QString key = SlackShareModel::tokenKey;
        const auto token = trimmedToken(co_await self->m_keychain.readString(key));
        if (self->m_loadRevision != revision)
            co_return;
        if (token) {
            loader = SlackShareLoading::service(SlackService(*token, self->m_slackBaseURL));
            tokenRef = Log::ref(*token);
        }
    }
    if (!loader) {
        self->setState(State::notConnected());
        co_return;
    }
    self->setState(State::loading());

    SlackShareLoading::Identity identity;
    try {
        identity = co_await loader->identity();
    } catch (...) {
        // No revision check is needed here because loadFailed makes it before touching the state.
        self->loadFailed(revision, std::current_exception());
        co_return;
    }
    if (self->m_loadRevision != revision)
        co_return;

    // Posting is impossible without chat:write, and the user's own entry needs the user id, so
    // lacking either ends the load. The other scopes only narrow the list, as the two flags below
    // show.
    if (!identity.scopes.contains(QStringLiteral("chat:write")) || identity.userID.isEmpty()) {
        QStringList scopes(identity.scopes.begin(), identity.scopes.end());
        // A QSet has no fixed iteration order; sorting makes the logged scope list the same for
        // the same scopes.
        scopes.sort();
        Log::shared().write(Log::Level::info, Log::Category::slack, QStringLiteral("share.needs_reconnect"), std::nullopt,
                            {{QStringLiteral("scopes"), scopes.join(QLatin1Char(','))}});
        self->setState(State::needsReconnect());
        co_return;
    }

    const bool channelsAllowed = grantsAll(identity.scopes, SlackShare::channelScopes());
    const bool peopleAllowed = grantsAll(identity.scopes, SlackShare::dmScopes());

    // The channels load beside the attendee lookups.
    QCoro::Task<std::vector<Destination>> channelFetch = channelsAllowed ? loader->channels() : noChannels();

    std::vector<Destination> people;
    if (peopleAllowed) {
        // Only the first maxLookups addresses are looked up: with 15 attendees, 12 are asked for.
        // defaultRecipient below still receives the full count of 15, so it can tell that not
        // everyone was found.
        const QStringList emails = self->m_attendeeEmails.mid(0, maxLookups);
        people = co_await lookUp(emails, loader);
    }
    const std::optional<Destination> preselect =
        SlackShare::defaultRecipient(people, static_cast<int>(self->m_attendeeEmails.size()));

    std::vector<Destination> list;
    // Only a group has to be added, because a preselected person is already among the people.
    if (preselect && preselect->kind == Destination::Kind::group)
        list.push_back(*preselect);
    list.insert(list.end(), people.begin(), people.end());
    list.push_back(Destination{identity.userID, tr("Me (direct message to myself)"), Destination::Kind::me, std::nullopt});

    std::vector<Destination> channels;
    try {
        // An error here fails the whole load, while a failed attendee lookup merely leaves that
        // person out.
        channels = co_await std::move(channelFetch);
    } catch (...) {
        self->loadFailed(revision, std::current_exception());
        co_return;
    }
    list.insert(list.end(), channels.begin(), channels.end());
    list = SlackShare::ordered(std::move(list));

    // Everything since the identity check was gathered in local variables, so this one comparison
    // covers both the lookups and the channel wait. No suspension follows it, so the updates below
    // cannot interleave with another load on the main thread.
    if (self->m_loadRevision != revision)
        co_return;

    self->setChannelsUnavailable(!channelsAllowed);
    self->setPeopleUnavailable(!peopleAllowed);
    self->setDestinations(list);
    // The user's choice survives a reload if its id is still offered; otherwise the preselection
    // replaces it, which may be none. Matching by id keeps the choice even when the name or
    // picture has changed.
    const bool selectionStays =
        self->m_selected && std::any_of(list.begin(), list.end(), [&](const Destination &d) { return d.id == self->m_selected->id; });
    if (!selectionStays)
        self->setSelected(preselect);
    // Recorded before the ready state is announced, so a send started from that signal compares
    // against the right token.
    self->m_loadedTokenRef = tokenRef;
    self->setState(State::ready());

    const auto channelCount = std::count_if(list.begin(), list.end(), [](const Destination &d) {
        return d.kind == Destination::Kind::channel || d.kind == Destination::Kind::privateChannel;
    });
    Log::shared().write(
        Log::Level::info, Log::Category::slack, QStringLiteral("share.ready"), std::nullopt,
        {{QStringLiteral("channels"), static_cast<qint64>(channelCount)},
         {QStringLiteral("attendees"), static_cast<qint64>(self->m_attendeeEmails.size())},
         {QStringLiteral("attendees_in_slack"), static_cast<qint64>(people.size())},
         {QStringLiteral("preselected"),
          self->m_selected ? Destination::rawValue(self->m_selected->kind) : QStringLiteral("none")}});
}

// Ends a load with an error: a dead token gets its own state, anything else the general failure
// state with the error's description. A stale load's error is dropped.
void SlackShareModel::loadFailed(quint64 revision, const std::exception_ptr &error)
{
    if (m_loadRevision != revision)
        return;
    try {
        // Rethrowing recovers the exception's type. A SlackError with any other code falls out of
        // the try block and is reported below, like the exceptions swallowed by the last handler.
        std::rethrow_exception(error);
    } catch (const SlackError &slack) {
        if (SlackError::deadTokenCodes().contains(slack.slackCode())) {
            Log::shared().write(Log::Level::warning, Log::Category::slack, QStringLiteral("share.token_invalid"), std::nullopt,
                                {{QStringLiteral("slack.code"), slack.slackCode()}});
            setState(State::tokenInvalid());
            return;
        }
    } catch (...) {
    }
    logFailure(QStringLiteral("share.load_failed"), error, {});
    setState(State::loadFailed(Log::message(error)));
}

// Returns just the people found, in address order: if the second of three addresses is unknown,
// the result holds the first and third.
QCoro::Task<std::vector<Destination>> SlackShareModel::lookUp(QStringList emails, std::shared_ptr<SlackShareLoading> loader)
{
    // Every lookup starts at once; a slow one holds up none of the others.
    std::vector<QCoro::Task<Found>> children;
    children.reserve(static_cast<size_t>(emails.size()));
    for (qsizetype i = 0; i < emails.size(); ++i)
        children.push_back(lookUpOne(loader, emails[i], static_cast<size_t>(i)));

    std::vector<Found> found;
    // Waiting in turn costs about as much as the slowest lookup: 100, 300 and 200 ms end after
    // about 300 ms, not 600.
    for (auto &child : children) {
        Found result = co_await std::move(child);
        if (result.second)
            found.push_back(std::move(result));
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.first < b.first; });
    std::vector<Destination> people;
    people.reserve(found.size());
    for (auto &entry : found)
        people.push_back(std::move(*entry.second));
    co_return people;
}

// Turns every lookup failure into an empty result, so one bad address cannot fail the load. The
// parameters are taken by value because the coroutine uses them after its caller has moved on.
QCoro::Task<SlackShareModel::Found> SlackShareModel::lookUpOne(std::shared_ptr<SlackShareLoading> loader, QString email,
                                                              size_t position)
{
    try {
        std::optional<Destination> person = co_await loader->person(email);
        co_return Found(position, std::move(person));
    } catch (...) {
        // The address itself is never logged.
        Log::shared().write(Log::Level::warning, Log::Category::slack, QStringLiteral("share.lookup_failed"), std::nullopt,
                            Log::describe(std::current_exception()));
    }
    co_return Found(position, std::nullopt);
}

// --- Sending ---

QCoro::Task<void> SlackShareModel::send()
{
    return sendIn(shared_from_this());
}

// Posts to the destination selected at the time of the call. The check and the change to sending
// happen before the first suspension, which is what shuts out a second call on the main thread.
QCoro::Task<void> SlackShareModel::sendIn(std::shared_ptr<SlackShareModel> self)
{
    // A second press while a post is under way must not post the note twice.
    if (self->m_state.kind == State::Kind::sending || !self->m_selected)
        co_return;
    // A copy, so that changing the selection while the post is under way does not redirect it.
    const Destination destination = *self->m_selected;
    // Kept so that a missing token can put the window back as it was, for instance in ready or
    // failed.
    const State before = self->m_state;
    self->setState(State::sending());
    // The token is read on the keyring's worker (a locked keyring may prompt);
    // the model already shows the post as under way, so a second press waits.
    const QString key = SlackShareModel::tokenKey;
    const std::optional<QString> stored = co_await self->m_keychain.readString(key);
    const auto token = trimmedToken(stored);
    // Slack was disconnected or connected again (maybe to another workspace)
    // since the destinations were loaded: they are loaded afresh instead.
    if (self->m_loadedTokenRef && (!token || Log::ref(*token) != *self->m_loadedTokenRef)) {
        Log::shared().write(Log::Level::info, Log::Category::slack, QStringLiteral("share.token_changed"), std::nullopt,
                            {{QStringLiteral("meeting"), self->m_meetingRef}});
        // The old reference and selection go first, so if the reload fails there is nothing
        // selected to send to.
        self->m_loadedTokenRef.reset();
        self->setSelected(std::nullopt);
        auto loading = loadIn(self);
        co_await std::move(loading);
        co_return;
    }
    if (!token) {
        self->setState(before);
        co_return;
    }
    const QDateTime started = self->m_clock->now();

    const SlackService service(*token, self->m_slackBaseURL);
    try {
        QString channel = destination.id;
        // People and groups are addressed by user ids, so a conversation is opened first and its
        // id used. Channels and the user's own entry are posted to by their id directly.
        if (destination.kind == Destination::Kind::person || destination.kind == Destination::Kind::group)
            channel = co_await service.openDM(destination.id);
        const std::optional<QUrl> permalink = co_await service.post(channel, self->m_text);

        // Clamped at zero in case the clock was set back during the post.
        const qint64 ms = std::max<qint64>(0, started.msecsTo(self->m_clock->now()));
        Log::shared().write(Log::Level::notice, Log::Category::slack, QStringLiteral("share.sent"), std::nullopt,
                            {{QStringLiteral("to"), Destination::rawValue(destination.kind)},
                             {QStringLiteral("chars"), static_cast<qint64>(TextCut::characterCount(self->m_text))},
                             {QStringLiteral("meeting"), self->m_meetingRef},
                             {QStringLiteral("ms"), ms},
                             {QStringLiteral("link"), permalink.has_value()}});
        self->setState(State::sent(permalink));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("share.failed"), error,
                   {{QStringLiteral("to"), Destination::rawValue(destination.kind)},
                    {QStringLiteral("meeting"), self->m_meetingRef}});
        self->setState(State::failed(message(error)));
    }
}

// Gives advice for the error codes the user can act on, by choosing another destination or
// reconnecting; other errors keep their general description.
QString SlackShareModel::message(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SlackError &slack) {
        const QString &code = slack.slackCode();
        if (code == QLatin1String("not_in_channel") || code == QLatin1String("channel_not_found"))
            return tr("You can't post in that channel. Pick another, or post to yourself.");
        if (code == QLatin1String("missing_scope") || code == QLatin1String("not_allowed_token_type"))
            return tr("Reconnect Slack to allow sharing.");
    } catch (...) {
    }
    return Log::message(error);
}
