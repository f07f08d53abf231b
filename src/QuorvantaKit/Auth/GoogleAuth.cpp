#include "Auth/GoogleAuth.h"
#include "Support/ServiceEndpoints.h"

#include "Auth/AuthError.h"
#include "Auth/PKCE.h"
#include "Support/AppInfo.h"
#include "Support/HTTP.h"
#include "Support/HTTPError.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"
#include "Support/OAuthConfig.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrlQuery>

#include <cmath>

const QString GoogleAuth::credentialKey = QStringLiteral("google.credential");
const QString GoogleAuth::clientSecretKey = QStringLiteral("google.clientSecret");
const QString GoogleAuth::pendingDeleteKey = QStringLiteral("google.pendingCredentialDelete");
const QString GoogleAuth::callbackPath = QStringLiteral("/oauth2/callback");
const QString GoogleAuth::calendarScope = QStringLiteral("https://www.googleapis.com/auth/calendar.readonly");
const QString GoogleAuth::gmailScope = QStringLiteral("https://www.googleapis.com/auth/gmail.readonly");
const QString GoogleAuth::directoryScope = QStringLiteral("https://www.googleapis.com/auth/directory.readonly");

namespace {

QStringList splitScopes(const QString &scope)
{
    return scope.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QDateTime expiryFrom(const QDateTime &now, const std::optional<qint64> &expiresIn)
{
    return now.addSecs(expiresIn.value_or(GoogleAuth::defaultLifetimeSeconds));
}

// Logs an error at error level, or as a warning with "offline" when the network was the cause.
void logFailure(const QString &event, const std::exception_ptr &error)
{
    const bool offline = Log::isNoNetwork(error);
    Log::Fields fields = Log::withError({}, error);
    if (offline)
        fields.insert(QStringLiteral("offline"), true);
    Log::shared().write(offline ? Log::Level::warning : Log::Level::error, Log::Category::auth, event, Log::message(error),
                        fields);
}

} // namespace

GoogleAuth::Endpoints GoogleAuth::Endpoints::google()
{
    using ServiceEndpoints::resolve;
    constexpr auto accounts = ServiceEndpoints::Service::googleAccounts;
    return Endpoints{
        resolve(accounts, QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"))),
        resolve(accounts, QUrl(QStringLiteral("https://oauth2.googleapis.com/token"))),
        resolve(accounts, QUrl(QStringLiteral("https://oauth2.googleapis.com/revoke"))),
        resolve(accounts, QUrl(QStringLiteral("https://openidconnect.googleapis.com/v1/userinfo"))),
    };
}

const QStringList &GoogleAuth::scopes()
{
    static const QStringList list = {QStringLiteral("openid"), QStringLiteral("email"), calendarScope, gmailScope, directoryScope};
    return list;
}

GoogleAuth::GoogleAuth() : GoogleAuth(Options()) {}

namespace {
std::shared_ptr<SecretStore> systemSecrets() { return Keychain::system().store(); }
} // namespace

GoogleAuth::GoogleAuth(Options options)
    : m_options(std::move(options)), m_keychain(m_options.secrets ? m_options.secrets : systemSecrets())
{
    m_options.secrets = m_keychain.store();
    if (!m_options.defaults)
        m_options.defaults = std::shared_ptr<UserDefaults>(&UserDefaults::shared(), [](UserDefaults *) {});
    if (!m_options.browser)
        m_options.browser = BrowserOpener::system();
    if (!m_options.clock)
        m_options.clock = Async::Clock::system();
    if (!m_options.clientID)
        m_options.clientID = [] { return OAuthConfig::googleClientID(); };
}

GoogleAuth::~GoogleAuth()
{
    if (m_activeServer)
        m_activeServer->cancel();
    // m_refresh cancels the running refresh as it goes.
}

QCoro::Task<void> GoogleAuth::load(Async::CancelToken waiter)
{
    if (!m_load.isValid()) {
        const QPointer<GoogleAuth> self(this);
        const Keychain keychain = m_keychain;
        const auto defaults = m_options.defaults;
        m_load = Async::Shared<bool>::start(
            [self, keychain, defaults](Async::CancelToken) { return loadIn(self, keychain, defaults); });
    }
    // Nothing of the object is touched after the wait: it may go meanwhile.
    const Async::Shared<bool> load = m_load;
    co_await load.wait(std::move(waiter));
}

QCoro::Task<bool> GoogleAuth::loadIn(QPointer<GoogleAuth> self, Keychain keychain, std::shared_ptr<UserDefaults> defaults)
{
    if (!self)
        co_return false;
    const quint64 revision = self->m_credentialRevision;
    // A sign-out whose delete the keyring refused is finished first: until the
    // delete succeeds the stored credential is not used.
    if (defaults->boolean(pendingDeleteKey)) {
        try {
            auto removal = keychain.write(std::nullopt, credentialKey);
            co_await std::move(removal);
            defaults->remove(pendingDeleteKey);
        } catch (...) {
            logFailure(QStringLiteral("google.sign_out_persist_failed"), std::current_exception());
            co_return false;
        }
    }
    auto read = keychain.read(credentialKey);
    const std::optional<QByteArray> bytes = co_await std::move(read);
    if (!self || self->m_credentialRevision != revision)
        co_return false;
    // A missing, unreadable or damaged item means signed out; the next sign-in overwrites it.
    std::optional<GoogleCredential> stored;
    if (bytes) {
        try {
            stored = GoogleCredential::fromJSONBytes(*bytes);
        } catch (const std::exception &) {
            stored.reset();
        }
    }
    self->setCredential(std::move(stored));
    co_return true;
}

void GoogleAuth::setCredential(std::optional<GoogleCredential> credential)
{
    m_credential = std::move(credential);
    ++m_credentialRevision;
}

GoogleAuth &GoogleAuth::shared()
{
    // Lives as long as the process.
    static GoogleAuth *instance = new GoogleAuth();
    return *instance;
}

std::optional<QString> GoogleAuth::currentEmail() const
{
    return m_credential ? m_credential->email : std::nullopt;
}

bool GoogleAuth::hasScope(const QString &scope) const
{
    return m_credential && m_credential->scopes.contains(scope);
}

QSet<QString> GoogleAuth::grantedScopes() const
{
    if (!m_credential)
        return {};
    return QSet<QString>(m_credential->scopes.begin(), m_credential->scopes.end());
}

// --- Sign-in ---

QCoro::Task<GoogleCredential> GoogleAuth::signIn()
{
    const auto clientID = m_options.clientID();
    if (!clientID)
        throw AuthError::notConfigured(QCoreApplication::translate(
            "GoogleAuth", "This build of Quorvanta has no Google sign-in configured. Download it again from quorvanta.app."));

    // An earlier attempt that still waits for its redirect ends with AuthError::cancelled.
    if (m_activeServer)
        m_activeServer->cancel();

    auto server = std::shared_ptr<LoopbackServer>(new LoopbackServer(callbackPath, m_options.clock),
                                                  [](LoopbackServer *s) { s->deleteLater(); });
    m_activeServer = server;
    return signInIn(QPointer<GoogleAuth>(this), std::move(server), *clientID, m_options, m_signOuts);
}

// The sign-in may outlive the object (an account reset while the browser is
// open): it touches the object only through `self`, after checking it.
QCoro::Task<GoogleCredential> GoogleAuth::signInIn(QPointer<GoogleAuth> self, std::shared_ptr<LoopbackServer> server,
                                                   QString clientID, Options options, quint64 signOuts)
{
    std::exception_ptr error;
    std::optional<GoogleCredential> credential;
    try {
        credential = co_await runSignIn(self, server, std::move(clientID), std::move(options), signOuts);
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        self->endSignIn(server);
    else
        server->stop();
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*credential);
}

void GoogleAuth::endSignIn(const std::shared_ptr<LoopbackServer> &server)
{
    server->stop();
    if (m_activeServer == server)
        m_activeServer.reset();
}

void GoogleAuth::cancelSignIn()
{
    if (!m_activeServer)
        return;
    m_activeServer->cancel();
    m_activeServer.reset();
}

QCoro::Task<GoogleCredential> GoogleAuth::runSignIn(QPointer<GoogleAuth> self, std::shared_ptr<LoopbackServer> server,
                                                    QString clientID, Options options, quint64 signOuts)
{
    const quint16 port = server->start();
    const QString redirectURI = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(callbackPath);

    const QString verifier = PKCE::randomURLSafe(32);
    const QString state = PKCE::randomURLSafe(16);
    const QString challenge = PKCE::challenge(verifier);

    const QUrl consent = HTTP::url(options.endpoints.authorization.toString(),
                                   {
                                       {QStringLiteral("client_id"), clientID},
                                       {QStringLiteral("redirect_uri"), redirectURI},
                                       {QStringLiteral("response_type"), QStringLiteral("code")},
                                       {QStringLiteral("scope"), scopes().join(QLatin1Char(' '))},
                                       {QStringLiteral("code_challenge"), challenge},
                                       {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                       {QStringLiteral("state"), state},
                                       {QStringLiteral("access_type"), QStringLiteral("offline")},
                                       {QStringLiteral("prompt"), QStringLiteral("consent")},
                                       {QStringLiteral("include_granted_scopes"), QStringLiteral("true")},
                                   });
    // Whether the browser opened is not looked at: without it the wait runs out.
    options.browser->open(consent);

    const QUrl callback = co_await server->waitForCallback(options.callbackTimeoutSeconds);
    if (!self)
        throw AuthError::cancelled();

    // Query items by name; the first occurrence wins, an item without a value is empty.
    QMap<QString, QString> items;
    for (const auto &[name, value] : QUrlQuery(callback).queryItems(QUrl::FullyDecoded)) {
        if (!items.contains(name))
            items.insert(name, value);
    }

    // The state is checked first: anything else that reaches the port cannot
    // end the sign-in with a text of its choosing.
    if (!items.contains(QStringLiteral("state")) || items.value(QStringLiteral("state")) != state)
        throw AuthError::stateMismatch();
    if (items.contains(QStringLiteral("error")))
        throw AuthError::denied(items.value(QStringLiteral("error")));
    const QString code = items.value(QStringLiteral("code")).trimmed();
    if (code.isEmpty())
        throw AuthError::missingCode();

    QMap<QString, QString> params{
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("redirect_uri"), redirectURI},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code_verifier"), verifier},
    };
    const Keychain keychain(options.secrets);
    auto secretRead = clientSecret(keychain);
    if (const auto secret = co_await std::move(secretRead))
        params.insert(QStringLiteral("client_secret"), *secret);
    if (!self)
        throw AuthError::cancelled();
    // Requests and contexts are named locals: GCC 12 destroys temporaries
    // made for default arguments inside a co_await expression twice.
    HTTP::Request exchange = HTTP::formRequest(options.endpoints.token, params);
    Async::Context context;
    const TokenResponse answer = co_await HTTP::decode<TokenResponse>(std::move(exchange), context);
    if (!self)
        throw AuthError::cancelled();
    const QDateTime now = options.clock->now();

    if (!answer.refreshToken)
        throw AuthError::missingRefreshToken();
    const QStringList granted = answer.scope ? splitScopes(*answer.scope) : scopes();
    if (!granted.contains(calendarScope))
        throw AuthError::calendarAccessNotGranted();

    GoogleCredential credential;
    credential.accessToken = answer.accessToken;
    credential.refreshToken = *answer.refreshToken;
    credential.expiresAt = expiryFrom(now, answer.expiresIn);
    credential.scopes = granted;
    credential.idToken = answer.idToken;

    std::optional<QString> claimedEmail;
    if (answer.idToken) {
        if (const auto payload = claims(*answer.idToken)) {
            const QJsonValue email = payload->value(QStringLiteral("email"));
            if (email.isString())
                claimedEmail = email.toString().toLower();
        }
    }
    if (claimedEmail) {
        credential.email = claimedEmail;
    } else {
        try {
            credential.email = co_await fetchEmail(options.endpoints.userInfo, credential.accessToken);
        } catch (...) {
            logFailure(QStringLiteral("google.email_lookup_failed"), std::current_exception());
        }
        if (!self)
            throw AuthError::cancelled();
    }

    // Signed out while the code was exchanged: the new tokens are given back
    // and nothing is kept, as if the sign-out had come before the redirect.
    if (self->m_signOuts != signOuts) {
        co_await revokeToken(options.endpoints.revocation, credential.refreshToken);
        throw AuthError::cancelled();
    }
    // The new credential is handed out only once the save has ended: the
    // keyring may take long (an unlock prompt), and until the sign-in returns
    // the app still works for the account it shows, whose requests must not
    // go out with another account's tokens. A refresh that ends meanwhile
    // keeps nothing (it would write the old account over the new one).
    ++self->m_signInSaves;
    std::exception_ptr saveError;
    try {
        auto save = keychain.write(credential.toJSONBytes(), credentialKey);
        co_await std::move(save);
    } catch (...) {
        saveError = std::current_exception();
    }
    if (self)
        --self->m_signInSaves;
    // A sign-out during the save has queued its delete after this write and
    // forgotten the credential: the sign-in ends as cancelled.
    if (!self || self->m_signOuts != signOuts)
        throw AuthError::cancelled();
    self->setCredential(credential);
    // A failure is thrown; the credential stays in use for this run.
    if (saveError)
        std::rethrow_exception(saveError);
    // The new item replaced whatever a refused sign-out left behind.
    options.defaults->remove(pendingDeleteKey);
    co_return credential;
}

QCoro::Task<std::optional<QString>> GoogleAuth::fetchEmail(QUrl userInfoURL, QString accessToken)
{
    HTTP::Request request = HTTP::Request::get(userInfoURL);
    request.timeoutSeconds = 60;
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    Async::Context context;
    const UserInfo info = co_await HTTP::decode<UserInfo>(std::move(request), context);
    co_return info.email;
}

QCoro::Task<std::optional<QString>> GoogleAuth::clientSecret(Keychain keychain)
{
    auto read = keychain.readString(clientSecretKey);
    if (const auto stored = co_await std::move(read)) {
        const QString trimmed = stored->trimmed();
        if (!trimmed.isEmpty())
            co_return trimmed;
    }
    co_return AppInfo::infoValue(QStringLiteral("QVGoogleClientSecret"));
}

std::optional<QJsonObject> GoogleAuth::claims(const QString &jwt)
{
    const QStringList pieces = jwt.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    QString payload = pieces[1];
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    while (payload.size() % 4 != 0)
        payload.append(QLatin1Char('='));
    // Characters outside the Base64 alphabet are skipped.
    const QByteArray decoded = QByteArray::fromBase64(payload.toLatin1());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QDateTime> GoogleAuth::expiry(const QString &jwt)
{
    const auto payload = claims(jwt);
    if (!payload)
        return std::nullopt;
    const QJsonValue exp = payload->value(QStringLiteral("exp"));
    if (!exp.isDouble())
        return std::nullopt;
    // A value milliseconds cannot hold (or no number at all) is no readable expiry.
    const double seconds = exp.toDouble();
    if (!std::isfinite(seconds) || std::abs(seconds) > maxExpirySeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC);
}

// --- Tokens ---

GoogleAuth::RefreshConfig GoogleAuth::refreshConfig() const
{
    return RefreshConfig{m_keychain, m_options.clock, m_options.endpoints.token, m_options.clientID};
}

QCoro::Task<QString> GoogleAuth::accessToken(bool forceRefresh, Async::CancelToken waiter)
{
    return accessTokenIn(QPointer<GoogleAuth>(this), forceRefresh, std::move(waiter));
}

QCoro::Task<QString> GoogleAuth::accessTokenIn(QPointer<GoogleAuth> self, bool forceRefresh, Async::CancelToken waiter)
{
    if (self && !self->m_load.isFinished()) {
        auto loading = self->load(waiter);
        co_await std::move(loading);
    }
    if (!self)
        throw AuthError::cancelled();
    if (!self->m_credential)
        throw AuthError::notSignedIn();
    auto token = self->tokenTask(forceRefresh, std::move(waiter));
    co_return co_await std::move(token);
}

QCoro::Task<QString> GoogleAuth::tokenTask(bool forceRefresh, Async::CancelToken waiter)
{
    const QDateTime now = m_options.clock->now();
    if (!forceRefresh && m_credential->expiresAt > now.addSecs(refreshMarginSeconds))
        return readyToken(m_credential->accessToken);

    // A refresh of this account in flight is joined, and its token handed out
    // as it is; a refresh of an account signed in before is never joined.
    const QString account = m_credential->refreshToken;
    const bool owner = !m_refresh.isRunning() || m_refresh.runningAccount() != account;
    const GoogleCredential copy = *m_credential;
    const RefreshConfig config = refreshConfig();
    const QPointer<GoogleAuth> self(this);
    const Async::SharedLoad<RefreshOutcome>::Make make = [self, copy, config](Async::CancelToken token) {
        return runRefresh(self, copy, config, token);
    };
    return awaitRefresh(m_refresh.run(account, make, nullptr, std::move(waiter)), owner);
}

QCoro::Task<QString> GoogleAuth::readyToken(QString token)
{
    co_return token;
}

QCoro::Task<QString> GoogleAuth::awaitRefresh(QCoro::Task<RefreshOutcome> refresh, bool owner)
{
    const RefreshOutcome outcome = co_await std::move(refresh);
    // The caller that started the refresh learns whether the account changed meanwhile.
    if (owner && !outcome.stored)
        throw AuthError::notSignedIn();
    co_return outcome.credential.accessToken;
}

// The outcome is applied here rather than by the caller that started it, so
// it is kept even when that caller stopped waiting. It is applied only while
// the account is the one the refresh started from and no sign-out cancelled it.
QCoro::Task<GoogleAuth::RefreshOutcome> GoogleAuth::runRefresh(QPointer<GoogleAuth> self, GoogleCredential copy,
                                                              RefreshConfig config, Async::CancelToken token)
{
    std::optional<GoogleCredential> renewed;
    std::exception_ptr error;
    try {
        renewed = co_await refresh(copy, config, token);
    } catch (...) {
        error = std::current_exception();
    }
    const bool unchanged = self && !token.isCancelled() && self->m_credential
                           && self->m_credential->refreshToken == copy.refreshToken && self->m_signInSaves == 0;
    if (error) {
        bool refused = false;
        try {
            std::rethrow_exception(error);
        } catch (const AuthError &e) {
            refused = e.kind() == AuthError::Kind::reauthRequired;
        } catch (...) {
        }
        if (refused && unchanged) {
            self->setCredential(std::nullopt);
            try {
                auto removal = config.keychain.write(std::nullopt, credentialKey);
                co_await std::move(removal);
            } catch (...) {
            }
        }
        std::rethrow_exception(error);
    }
    if (!unchanged)
        co_return RefreshOutcome{*renewed, false};
    self->setCredential(*renewed);
    try {
        auto save = config.keychain.write(renewed->toJSONBytes(), credentialKey);
        co_await std::move(save);
    } catch (...) {
        logFailure(QStringLiteral("google.persist_failed"), std::current_exception());
    }
    co_return RefreshOutcome{*renewed, true};
}

QCoro::Task<GoogleCredential> GoogleAuth::refresh(GoogleCredential credential, RefreshConfig config, Async::CancelToken token)
{
    const auto clientID = config.clientID();
    if (!clientID) {
        Log::shared().write(Log::Level::error, Log::Category::auth, QStringLiteral("google.refresh_rejected"), std::nullopt,
                            {{QStringLiteral("cause"), QStringLiteral("no_client_id")}});
        throw AuthError::reauthRequired();
    }
    QMap<QString, QString> params{
        {QStringLiteral("client_id"), *clientID},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), credential.refreshToken},
    };
    auto secretRead = clientSecret(config.keychain);
    if (const auto secret = co_await std::move(secretRead))
        params.insert(QStringLiteral("client_secret"), *secret);

    HTTP::Request request = HTTP::formRequest(config.tokenURL, params);
    const Async::Context context{token, std::nullopt};
    std::optional<TokenResponse> answer;
    std::optional<HTTPError> refusal;
    try {
        answer = co_await HTTP::decode<TokenResponse>(std::move(request), context);
    } catch (const HTTPError &error) {
        if (error.status() != 400 && error.status() != 401)
            throw;
        refusal = error;
    }
    if (refusal) {
        QString oauthError = QStringLiteral("unknown");
        const QJsonDocument body = QJsonDocument::fromJson(refusal->body().toUtf8());
        if (body.isObject() && body.object().value(QStringLiteral("error")).isString())
            oauthError = body.object().value(QStringLiteral("error")).toString();
        Log::shared().write(Log::Level::warning, Log::Category::auth, QStringLiteral("google.refresh_rejected"), std::nullopt,
                            {{QStringLiteral("http.status"), refusal->status()},
                             {QStringLiteral("oauth_error"), oauthError},
                             {QStringLiteral("cause"), QStringLiteral("http")}});
        throw AuthError::reauthRequired();
    }

    GoogleCredential renewed = credential;
    renewed.accessToken = answer->accessToken;
    renewed.expiresAt = expiryFrom(config.clock->now(), answer->expiresIn);
    if (answer->refreshToken)
        renewed.refreshToken = *answer->refreshToken;
    if (answer->scope)
        renewed.scopes = splitScopes(*answer->scope);
    if (answer->idToken)
        renewed.idToken = answer->idToken;
    co_return renewed;
}

QCoro::Task<QString> GoogleAuth::idToken(Async::CancelToken waiter)
{
    return idTokenIn(QPointer<GoogleAuth>(this), std::move(waiter));
}

QCoro::Task<QString> GoogleAuth::idTokenIn(QPointer<GoogleAuth> self, Async::CancelToken waiter)
{
    if (self && !self->m_load.isFinished()) {
        auto loading = self->load(waiter);
        co_await std::move(loading);
    }
    if (!self || !self->m_credential)
        throw AuthError::notSignedIn();
    if (self->m_credential->idToken) {
        const auto expires = expiry(*self->m_credential->idToken);
        if (expires && *expires > self->m_options.clock->now().addSecs(refreshMarginSeconds))
            co_return QString(*self->m_credential->idToken);
    }
    auto renewal = self->accessToken(true, waiter);
    co_await std::move(renewal);
    // The object may have gone while the refresh ran.
    if (!self)
        throw AuthError::cancelled();
    if (!self->m_credential || !self->m_credential->idToken)
        throw AuthError::reauthRequired();
    // A refresh that brought no new ID token leaves the old one: never hand it
    // out once it is known to have expired.
    const auto expires = expiry(*self->m_credential->idToken);
    if (expires && *expires <= self->m_options.clock->now())
        throw AuthError::reauthRequired();
    co_return QString(*self->m_credential->idToken);
}

// --- Sign-out ---

QCoro::Task<bool> GoogleAuth::signOut()
{
    ++m_signOuts;
    if (m_activeServer) {
        m_activeServer->cancel();
        m_activeServer.reset();
    }
    m_refresh.reset();
    std::optional<QString> refreshToken;
    if (m_credential)
        refreshToken = m_credential->refreshToken;
    setCredential(std::nullopt);
    // Nothing of the object is touched after this point: it may go meanwhile.
    const QUrl revocation = m_options.endpoints.revocation;
    auto removal = deleteStored(m_keychain, m_options.defaults);
    const bool removed = co_await std::move(removal);
    Log::shared().write(Log::Level::info, Log::Category::auth, QStringLiteral("google.credentials_cleared"));
    if (refreshToken)
        co_await revokeToken(revocation, *refreshToken);
    co_return removed;
}

QCoro::Task<bool> GoogleAuth::deleteStored(Keychain keychain, std::shared_ptr<UserDefaults> defaults)
{
    try {
        auto removal = keychain.write(std::nullopt, credentialKey);
        co_await std::move(removal);
    } catch (...) {
        logFailure(QStringLiteral("google.sign_out_persist_failed"), std::current_exception());
        // Carried out before the credential is next read, so the account does
        // not come back once the keyring is unlocked.
        defaults->set(pendingDeleteKey, true);
        co_return false;
    }
    defaults->remove(pendingDeleteKey);
    co_return true;
}

QCoro::Task<void> GoogleAuth::revokeToken(QUrl revocation, QString token)
{
    // The answer and any failure are of no consequence; the HTTP layer logs them.
    const QMap<QString, QString> params{{QStringLiteral("token"), token}};
    HTTP::Request request = HTTP::formRequest(revocation, params);
    try {
        Async::Context context;
        co_await HTTP::data(std::move(request), false, context);
    } catch (...) {
    }
}
