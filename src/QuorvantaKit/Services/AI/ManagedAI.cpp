#include "Services/AI/ManagedAI.h"

#include "Auth/GoogleAuth.h"
#include "Support/HTTP.h"
#include "Support/Log.h"
#include "Support/OAuthConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

// The process-wide account revision and the instances that want to hear of a change.
struct Registry {
    std::mutex lock;
    quint64 revision = 0;
    quint64 nextId = 1;
    // Each instance's context object (lives on its thread) and what to run there.
    std::map<quint64, std::pair<QObject *, std::function<void()>>> instances;
};

Registry &registry()
{
    static Registry *shared = new Registry();
    return *shared;
}

Log::Category kavri() { return Log::Category::kavri; }

} // namespace

struct ManagedAI::State {
    AddressSource address;
    SessionStarter starter;
    AccountVersion accountVersion;
    std::shared_ptr<Async::Clock> clock;

    struct Held {
        QString token;
        QDateTime expires;
    };
    std::optional<Held> session;
    std::optional<quint64> cachedAccountVersion;
    // The one session start; its generation is the instance's revision.
    Async::SharedLoad<Session> starts;

    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    quint64 registryId = 0;

    ~State()
    {
        {
            std::lock_guard guard(registry().lock);
            registry().instances.erase(registryId);
        }
    }
};

// --- Records ---

QDateTime ManagedAI::Session::expires() const
{
    // Out-of-range answers are held to a range QDateTime can represent.
    double seconds = std::isfinite(expiresAt) ? expiresAt : 0;
    seconds = std::clamp(seconds, -1e13, 1e13);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
}

ManagedAI::Session ManagedAI::Session::fromJSON(const JSONReader &json)
{
    return Session{json.string(QStringLiteral("token")), json.number(QStringLiteral("expires_at"))};
}

ManagedAI::Usage ManagedAI::Usage::fromJSON(const JSONReader &json)
{
    return Usage{json.integer(QStringLiteral("requests")), json.integer(QStringLiteral("tokens")),
                 json.integer(QStringLiteral("daily_requests")), json.integer(QStringLiteral("daily_tokens"))};
}

QString ManagedAI::ManagedError::description() const
{
    if (m_kind == Kind::refused)
        return m_message;
    return QCoreApplication::translate("ManagedError", "The Quorvanta AI service is not configured.");
}

// --- Construction ---

ManagedAI::Options ManagedAI::Options::at(QUrl server, IDTokenSource idToken, std::shared_ptr<Async::Clock> clock)
{
    Options options;
    options.address = [server] { return std::optional<QUrl>(server); };
    options.idToken = std::move(idToken);
    options.clock = std::move(clock);
    return options;
}

ManagedAI::ManagedAI(Options options) : m_state(std::make_shared<State>())
{
    State &state = *m_state;
    state.address = options.address ? std::move(options.address) : AddressSource([] { return OAuthConfig::aiProxyURL(); });
    IDTokenSource idToken = options.idToken
                                ? std::move(options.idToken)
                                : IDTokenSource([](Async::CancelToken token) { return GoogleAuth::shared().idToken(token); });
    if (options.sessionStarter) {
        state.starter = std::move(options.sessionStarter);
    } else {
        const AddressSource address = state.address;
        state.starter = [address, idToken](Async::Context context) {
            return startSession(address(), idToken, std::move(context));
        };
    }
    state.accountVersion = options.accountVersion ? std::move(options.accountVersion)
                                                  : AccountVersion([] { return ManagedAI::accountRevision(); });
    state.clock = options.clock ? std::move(options.clock) : Async::Clock::system();

    // Account changes reach the instance on its own thread.
    const std::weak_ptr<State> weak = m_state;
    const std::function<void()> notice = [weak] {
        if (const auto alive = weak.lock())
            noticeAccount(*alive);
    };
    std::lock_guard guard(registry().lock);
    state.registryId = registry().nextId++;
    registry().instances.emplace(state.registryId, std::make_pair(state.context.get(), notice));
}

ManagedAI::~ManagedAI() = default;

ManagedAI &ManagedAI::shared()
{
    static ManagedAI *instance = new ManagedAI();
    return *instance;
}

// --- Account changes ---

void ManagedAI::setSignedIn(std::optional<QString> email)
{
    {
        Registry &shared = registry();
        std::lock_guard guard(shared.lock);
        ++shared.revision;
        // Posted while the lock is held: an instance unregisters (and its
        // context object goes) only after taking the same lock.
        for (const auto &[id, target] : shared.instances)
            QMetaObject::invokeMethod(target.first, target.second, Qt::QueuedConnection);
    }

    if (!OAuthConfig::aiProxyURL()) {
        Log::shared().write(Log::Level::notice, kavri(), QStringLiteral("managed.unavailable"), std::nullopt,
                            {{QStringLiteral("reason"), QStringLiteral("no_proxy_url")}});
        return;
    }
    if (email) {
        Log::Fields fields;
        const QStringList pieces = email->split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            fields.insert(QStringLiteral("domain"), pieces.last());
        Log::shared().write(Log::Level::info, kavri(), QStringLiteral("managed.available"), std::nullopt, fields);
        return;
    }
    Log::shared().write(Log::Level::info, kavri(), QStringLiteral("managed.unavailable"), std::nullopt,
                        {{QStringLiteral("reason"), QStringLiteral("signed_out")}});
}

quint64 ManagedAI::accountRevision()
{
    std::lock_guard guard(registry().lock);
    return registry().revision;
}

void ManagedAI::noticeAccount(State &state)
{
    // An instance that never handed out a token holds nothing of any account.
    if (!state.cachedAccountVersion)
        return;
    const quint64 version = state.accountVersion();
    if (*state.cachedAccountVersion == version)
        return;
    resetState(state);
    state.cachedAccountVersion = version;
}

// --- Session ---

void ManagedAI::resetState(State &state)
{
    state.session.reset();
    // A new generation: the running start is cancelled and will store nothing.
    state.starts.reset();
}

void ManagedAI::reset() { resetState(*m_state); }

void ManagedAI::refused(const QString &token)
{
    if (m_state->session && m_state->session->token == token)
        m_state->session.reset();
}

quint64 ManagedAI::revision() const { return m_state->starts.generation(); }

bool ManagedAI::isStarting() const { return m_state->starts.isRunning(); }

bool ManagedAI::hasSession() const { return m_state->session.has_value(); }

QCoro::Task<QString> ManagedAI::bearer(Async::Context context) { return bearerIn(m_state, std::move(context)); }

QCoro::Task<QString> ManagedAI::bearerIn(std::shared_ptr<State> state, Async::Context context)
{
    context.token.throwIfCancelled();
    const quint64 version = state->accountVersion();
    if (!state->cachedAccountVersion || *state->cachedAccountVersion != version) {
        resetState(*state);
        state->cachedAccountVersion = version;
    }

    if (state->session && state->clock->now().msecsTo(state->session->expires) > renewMarginSeconds * 1000)
        co_return QString(state->session->token); // a copy: GCC moves from a plain member here

    // Join the running start of this account and revision, or begin one. An
    // expiring session stays in place until it is replaced.
    const quint64 revision = state->starts.generation();
    const QString account = QString::number(version);
    const SessionStarter starter = state->starter;
    const std::optional<QString> op = context.op;
    const Async::SharedLoad<Session>::Make make = [starter, op](Async::CancelToken token) {
        return starter(Async::Context(token, op));
    };
    // The session is kept by each waiter below, after its own checks.
    const Async::SharedLoad<Session>::Store keepNothing;
    const Async::CancelToken waiter = context.token;
    std::optional<Session> outcome;
    try {
        outcome.emplace(co_await state->starts.run(account, make, keepNothing, waiter));
    } catch (...) {
        // An account change is acted on as soon as it is heard of, which
        // cancels the running start: for its waiters that start is discarded,
        // just as one that ends after the change. A plain reset, a failed
        // start and this caller's own cancellation end with their own failure.
        if (!context.token.isCancelled() && state->accountVersion() != version &&
            Log::isCancellation(std::current_exception())) {
            context.log(Log::Level::info, kavri(), QStringLiteral("managed.session_discarded"));
            throw CancellationError();
        }
        throw;
    }
    const Session started = std::move(*outcome);

    if (state->starts.generation() != revision || state->accountVersion() != version) {
        context.log(Log::Level::info, kavri(), QStringLiteral("managed.session_discarded"));
        throw CancellationError();
    }
    context.token.throwIfCancelled();

    state->session = State::Held{started.token, started.expires()};
    context.log(Log::Level::info, kavri(), QStringLiteral("managed.session_ok"));
    co_return started.token;
}

QCoro::Task<ManagedAI::Usage> ManagedAI::usage(Async::Context context) { return usageIn(m_state, std::move(context)); }

QCoro::Task<ManagedAI::Usage> ManagedAI::usageIn(std::shared_ptr<State> state, Async::Context context)
{
    const std::optional<QUrl> server = state->address();
    if (!server)
        throw ManagedError::notAvailable();
    HTTP::Request request = HTTP::Request::get(endpoint(*server, QStringLiteral("v1/usage")));
    request.timeoutSeconds = timeoutSeconds;

    const QString token = co_await bearerIn(state, context);
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    // No reset and no retry after a 401 here: the settings window asks again later.
    co_return co_await HTTP::decode<Usage>(std::move(request), context);
}

QCoro::Task<ManagedAI::Session> ManagedAI::startSession(std::optional<QUrl> server, IDTokenSource idToken,
                                                        Async::Context context)
{
    if (!server)
        throw ManagedError::notAvailable();
    const QString id = co_await idToken(context.token);

    HTTP::Request request;
    request.method = QStringLiteral("POST");
    request.url = endpoint(*server, QStringLiteral("v1/session"));
    request.timeoutSeconds = timeoutSeconds;
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("id_token"), id}}).toJson(QJsonDocument::Compact);

    const HTTP::Data answer = co_await HTTP::data(std::move(request), false, context);
    const int status = answer.response.status;
    if (status == 200) {
        try {
            co_return Session::fromJSON(JSONReader::parse(answer.body));
        } catch (const DecodingError &) {
            // An unreadable grant counts as a refusal.
        }
    }

    const std::optional<QString> message = envelopeMessage(answer.body);
    context.log(Log::Level::warning, kavri(), QStringLiteral("managed.session_refused"), message,
                {{QStringLiteral("http.status"), status}});
    throw ManagedError::refused(message.value_or(QStringLiteral("Quorvanta AI sign-in failed (%1).").arg(status)), status);
}

// --- Helpers ---

QUrl ManagedAI::endpoint(const QUrl &server, const QString &path)
{
    QUrl url = server;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QLatin1Char('/') + path);
    return url;
}

std::optional<QString> ManagedAI::envelopeMessage(const QByteArray &body)
{
    try {
        const JSONReader json = JSONReader::parse(body);
        if (const auto error = json.optional(QStringLiteral("error")))
            return error->optionalString(QStringLiteral("message"));
    } catch (const DecodingError &) {
    }
    return std::nullopt;
}
