#include "Auth/GoogleAuth.h"

#include "Auth/AuthError.h"
#include "Auth/PKCE.h"
#include "Support/AppInfo.h"
#include "Support/HTTP.h"
#include "Support/HTTPError.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"
#include "Support/OAuthConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrlQuery>

const QString GoogleAuth::credentialKey = QStringLiteral("google.credential");
const QString GoogleAuth::clientSecretKey = QStringLiteral("google.clientSecret");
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
    return Endpoints{
        QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
        QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
        QUrl(QStringLiteral("https://oauth2.googleapis.com/revoke")),
        QUrl(QStringLiteral("https://openidconnect.googleapis.com/v1/userinfo")),
    };
}

GoogleAuth::TokenResponse GoogleAuth::TokenResponse::fromJSON(const JSONReader &reader)
{
    TokenResponse response;
    response.accessToken = reader.string(QStringLiteral("access_token"));
    response.expiresIn = reader.optionalInteger(QStringLiteral("expires_in"));
    response.refreshToken = reader.optionalString(QStringLiteral("refresh_token"));
    response.scope = reader.optionalString(QStringLiteral("scope"));
    response.idToken = reader.optionalString(QStringLiteral("id_token"));
    return response;
}

GoogleAuth::UserInfo GoogleAuth::UserInfo::fromJSON(const JSONReader &reader)
{
    return UserInfo{reader.optionalString(QStringLiteral("email"))};
}

const QStringList &GoogleAuth::scopes()
{
    static const QStringList list = {QStringLiteral("openid"), QStringLiteral("email"), calendarScope, gmailScope, directoryScope};
    return list;
}

GoogleAuth::GoogleAuth() : GoogleAuth(Options()) {}

GoogleAuth::GoogleAuth(Options options) : m_options(std::move(options))
{
    if (!m_options.keychain)
        m_options.keychain = KeychainStore::system();
    if (!m_options.browser)
        m_options.browser = BrowserOpener::system();
    if (!m_options.clock)
        m_options.clock = Async::Clock::system();
    if (!m_options.clientID)
        m_options.clientID = [] { return OAuthConfig::googleClientID(); };

    // A missing, unreadable or damaged item means signed out; the next sign-in overwrites it.
    if (const auto bytes = m_options.keychain->data(credentialKey)) {
        try {
            m_credential = GoogleCredential::fromJSONBytes(*bytes);
        } catch (const std::exception &) {
            m_credential.reset();
        }
    }
}

GoogleAuth::~GoogleAuth()
{
    if (m_activeServer)
        m_activeServer->cancel();
    m_refreshTask.cancel();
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
    try {
        GoogleCredential credential = co_await runSignIn(server, *clientID);
        endSignIn(server);
        co_return credential;
    } catch (...) {
        endSignIn(server);
        throw;
    }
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

QCoro::Task<GoogleCredential> GoogleAuth::runSignIn(std::shared_ptr<LoopbackServer> server, QString clientID)
{
    const quint16 port = server->start();
    const QString redirectURI = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(callbackPath);

    const QString verifier = PKCE::randomURLSafe(32);
    const QString state = PKCE::randomURLSafe(16);
    const QString challenge = PKCE::challenge(verifier);

    const QUrl consent = HTTP::url(m_options.endpoints.authorization.toString(),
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
    m_options.browser->open(consent);

    const QUrl callback = co_await server->waitForCallback(m_options.callbackTimeoutSeconds);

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
    if (const auto secret = clientSecret(*m_options.keychain))
        params.insert(QStringLiteral("client_secret"), *secret);
    // Requests and contexts are named locals: GCC 12 destroys temporaries
    // made for default arguments inside a co_await expression twice.
    HTTP::Request exchange = HTTP::formRequest(m_options.endpoints.token, params);
    Async::Context context;
    const TokenResponse answer = co_await HTTP::decode<TokenResponse>(std::move(exchange), context);
    const QDateTime now = m_options.clock->now();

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
            credential.email = co_await fetchEmail(m_options.endpoints.userInfo, credential.accessToken);
        } catch (...) {
            logFailure(QStringLiteral("google.email_lookup_failed"), std::current_exception());
        }
    }

    m_credential = credential;
    saveCredential(credential); // a failure is thrown; the credential stays in use for this run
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

std::optional<QString> GoogleAuth::clientSecret(KeychainStore &keychain)
{
    if (const auto stored = keychain.string(clientSecretKey)) {
        const QString trimmed = stored->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return AppInfo::infoValue(QStringLiteral("QVGoogleClientSecret"));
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
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(exp.toDouble() * 1000.0), Qt::UTC);
}

// --- Tokens ---

GoogleAuth::RefreshConfig GoogleAuth::refreshConfig() const
{
    return RefreshConfig{m_options.keychain, m_options.clock, m_options.endpoints.token, m_options.clientID};
}

QCoro::Task<QString> GoogleAuth::accessToken(bool forceRefresh, Async::CancelToken waiter)
{
    if (!m_credential)
        throw AuthError::notSignedIn();
    co_return co_await tokenTask(forceRefresh, std::move(waiter));
}

QCoro::Task<QString> GoogleAuth::tokenTask(bool forceRefresh, Async::CancelToken waiter)
{
    const QDateTime now = m_options.clock->now();
    if (!forceRefresh && m_credential->expiresAt > now.addSecs(refreshMarginSeconds))
        return QCoro::Task<QString>(readyToken(m_credential->accessToken));

    // Join the refresh in flight; its token is handed out as it is.
    if (m_refreshTask.isValid())
        return awaitRefresh(m_refreshTask, std::move(waiter), false);

    const quint64 id = m_nextRefreshID++;
    const GoogleCredential copy = *m_credential;
    const RefreshConfig config = refreshConfig();
    const QPointer<GoogleAuth> self(this);
    auto task = Async::Shared<RefreshOutcome>::start(
        [self, copy, id, config](Async::CancelToken token) { return runRefresh(self, copy, id, config, token); });
    if (!task.isFinished()) {
        m_refreshTask = task;
        m_refreshID = id;
    }
    return awaitRefresh(task, std::move(waiter), true);
}

QCoro::Task<QString> GoogleAuth::readyToken(QString token)
{
    co_return token;
}

QCoro::Task<QString> GoogleAuth::awaitRefresh(Async::Shared<RefreshOutcome> task, Async::CancelToken waiter, bool owner)
{
    const RefreshOutcome outcome = co_await task.wait(waiter);
    // The caller that started the refresh learns whether the account changed meanwhile.
    if (owner && !outcome.stored)
        throw AuthError::notSignedIn();
    co_return outcome.credential.accessToken;
}

QCoro::Task<GoogleAuth::RefreshOutcome> GoogleAuth::runRefresh(QPointer<GoogleAuth> self, GoogleCredential copy, quint64 id,
                                                              RefreshConfig config, Async::CancelToken token)
{
    std::optional<GoogleCredential> renewed;
    std::exception_ptr error;
    try {
        renewed = co_await refresh(copy, config, token);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        if (error)
            std::rethrow_exception(error);
        co_return RefreshOutcome{*renewed, false};
    }
    // Applied here rather than by the caller that started it, so the outcome
    // is kept even when that caller stopped waiting.
    co_return self->finishRefresh(copy, id, renewed, error);
}

GoogleAuth::RefreshOutcome GoogleAuth::finishRefresh(const GoogleCredential &copy, quint64 id,
                                                     const std::optional<GoogleCredential> &renewed, std::exception_ptr error)
{
    if (m_refreshID == id) {
        m_refreshTask = {};
        m_refreshID = 0;
    }
    // Did the account stay the one the refresh started from?
    const bool unchanged = m_credential && m_credential->refreshToken == copy.refreshToken;
    if (error) {
        bool refused = false;
        try {
            std::rethrow_exception(error);
        } catch (const AuthError &e) {
            refused = e.kind() == AuthError::Kind::reauthRequired;
        } catch (...) {
        }
        if (refused && unchanged) {
            m_credential.reset();
            try {
                saveCredential(std::nullopt);
            } catch (...) {
            }
        }
        std::rethrow_exception(error);
    }
    if (!unchanged)
        return RefreshOutcome{*renewed, false};
    m_credential = *renewed;
    try {
        saveCredential(*renewed);
    } catch (...) {
        logFailure(QStringLiteral("google.persist_failed"), std::current_exception());
    }
    return RefreshOutcome{*renewed, true};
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
    if (const auto secret = clientSecret(*config.keychain))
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
    if (!m_credential)
        throw AuthError::notSignedIn();
    if (m_credential->idToken) {
        const auto expires = expiry(*m_credential->idToken);
        if (expires && *expires > m_options.clock->now().addSecs(refreshMarginSeconds))
            co_return QString(*m_credential->idToken);
    }
    co_await accessToken(true, waiter);
    if (!m_credential || !m_credential->idToken)
        throw AuthError::reauthRequired();
    // A refresh that brought no new ID token leaves the old one: never hand it
    // out once it is known to have expired.
    const auto expires = expiry(*m_credential->idToken);
    if (expires && *expires <= m_options.clock->now())
        throw AuthError::reauthRequired();
    co_return QString(*m_credential->idToken);
}

// --- Sign-out ---

QCoro::Task<void> GoogleAuth::signOut()
{
    if (m_activeServer) {
        m_activeServer->cancel();
        m_activeServer.reset();
    }
    if (m_refreshTask.isValid()) {
        m_refreshTask.cancel();
        m_refreshTask = {};
        m_refreshID = 0;
    }
    std::optional<QString> refreshToken;
    if (m_credential)
        refreshToken = m_credential->refreshToken;
    m_credential.reset();
    try {
        saveCredential(std::nullopt);
    } catch (...) {
        logFailure(QStringLiteral("google.sign_out_persist_failed"), std::current_exception());
    }
    Log::shared().write(Log::Level::info, Log::Category::auth, QStringLiteral("google.credentials_cleared"));
    if (refreshToken)
        co_await revokeToken(*refreshToken);
}

void GoogleAuth::saveCredential(const std::optional<GoogleCredential> &credential)
{
    if (!credential) {
        m_options.keychain->set(std::nullopt, credentialKey);
        return;
    }
    m_options.keychain->set(credential->toJSONBytes(), credentialKey);
}

QCoro::Task<void> GoogleAuth::revokeToken(QString token)
{
    // The answer and any failure are of no consequence; the HTTP layer logs them.
    const QMap<QString, QString> params{{QStringLiteral("token"), token}};
    HTTP::Request request = HTTP::formRequest(m_options.endpoints.revocation, params);
    try {
        Async::Context context;
        co_await HTTP::data(std::move(request), false, context);
    } catch (...) {
    }
}
