/*
 * Runs the browser sign-in and trades the code it yields for a token. The work happens in static
 * coroutines that hold the shared State, so it can finish after the SlackAuth object is gone.
 * signInIn replaces an earlier listener, run opens the browser and waits, codeFrom checks the
 * callback, exchange posts the code and tokenFrom reads the reply. Overlapping sign-ins, cancel
 * and the destructor meet in activeServer.
 */
#include "Services/Slack/SlackAuth.h"

#include "Auth/AuthError.h"
#include "Auth/PKCE.h"
#include "Services/Slack/SlackError.h"
#include "Support/HTTP.h"
#include "Support/HTTPError.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"
#include "Support/OAuthConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

const QString SlackAuth::callbackPath = QStringLiteral("/slack/callback");

SlackAuth::TokenResponse SlackAuth::TokenResponse::fromJSON(const JSONReader &reader)
{
    TokenResponse response;
    // Only "ok" is required; a reply without it fails to decode, which tokenFrom reports as an
    // HTTPError.
    response.ok = reader.boolean(QStringLiteral("ok"));
    response.error = reader.optionalString(QStringLiteral("error"));
    response.accessToken = reader.optionalString(QStringLiteral("access_token"));
    return response;
}

SlackAuth::SlackAuth() : SlackAuth(Options()) {}

SlackAuth::SlackAuth(Options options) : m_state(std::make_shared<State>())
{
    // Empty options are filled once here, so the coroutines use browser, clock and authURL without
    // testing them.
    if (!options.browser)
        options.browser = BrowserOpener::system();
    if (!options.clock)
        options.clock = Async::Clock::system();
    if (!options.authURL)
        options.authURL = [] { return OAuthConfig::slackAuthURL(); };
    m_state->options = std::move(options);
}

SlackAuth::~SlackAuth()
{
    if (m_state->activeServer)
        m_state->activeServer->cancel();
    m_state->activeServer.reset();
}

SlackAuth &SlackAuth::shared()
{
    // Lives as long as the process.
    static SlackAuth *instance = new SlackAuth();
    return *instance;
}

QCoro::Task<QString> SlackAuth::signIn()
{
    return signInIn(m_state);
}

void SlackAuth::cancel()
{
    if (!m_state->activeServer)
        return;
    m_state->activeServer->cancel();
    m_state->activeServer.reset();
}

QCoro::Task<QString> SlackAuth::signInIn(std::shared_ptr<State> self)
{
    // Asked for on each sign-in and before anything else changes, so a missing address throws
    // without cancelling a sign-in already under way.
    const std::optional<QUrl> authURL = self->options.authURL();
    if (!authURL)
        throw AuthError::notConfigured(
            QCoreApplication::translate("SlackAuth", "Slack sign-in isn't available in this build."));

    // An earlier sign-in that still starts or waits ends with AuthError::cancelled.
    if (self->activeServer)
        self->activeServer->cancel();

    // The deleter leaves destruction to the event loop, so dropping the last reference inside one
    // of the listener's own calls does not destroy it under that call.
    auto server = std::shared_ptr<LoopbackServer>(new LoopbackServer(callbackPath, self->options.clock),
                                                  [](LoopbackServer *s) { s->deleteLater(); });
    // Registered before run starts, so that cancel or a newer sign-in can reach the listener
    // during the wait.
    self->activeServer = server;
    try {
        QString token = co_await run(self, server, *authURL);
        end(self, server);
        co_return token;
    } catch (...) {
        end(self, server);
        throw;
    }
}

void SlackAuth::end(const std::shared_ptr<State> &self, const std::shared_ptr<LoopbackServer> &server)
{
    // A plain stop: the outcome of this sign-in is already decided.
    server->stop();
    // A newer sign-in may have put its own listener here; clearing that one would put it out of
    // reach of cancel.
    if (self->activeServer == server)
        self->activeServer.reset();
}

QCoro::Task<QString> SlackAuth::run(std::shared_ptr<State> self, std::shared_ptr<LoopbackServer> server, QUrl authURL)
{
    // Listening starts before the browser opens, and the port has to be known for both the address
    // and the state.
    const quint16 port = server->start();
    const QString portText = QString::number(port);
    // With port 50123 the state reads "50123." followed by the random text; codeFrom compares the
    // whole of it.
    const QString state = portText + QLatin1Char('.') + PKCE::randomURLSafe(16);

    const QUrl authorize = HTTP::url(appending(authURL, QStringLiteral("slack/authorize")).toString(QUrl::FullyEncoded),
                                     {{QStringLiteral("port"), portText}, {QStringLiteral("state"), state}});
    // Whether the browser opened is not looked at: without it the wait runs out.
    self->options.browser->open(authorize);

    const QUrl callback = co_await server->waitForCallback(self->options.callbackTimeoutSeconds);
    const QString code = codeFrom(callback, state);
    co_return co_await exchange(code, authURL);
}

QUrl SlackAuth::appending(const QUrl &base, const QString &component)
{
    QUrl url = base;
    QString path = url.path(QUrl::FullyEncoded);
    // A base path of "/relay" or "/relay/" gives "/relay/slack/token", and an empty one gives
    // "/slack/token".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The path was read in encoded form; TolerantMode keeps its percent escapes, where the default
    // mode would turn each % into %25.
    url.setPath(path + component, QUrl::TolerantMode);
    return url;
}

QMap<QString, QString> SlackAuth::callbackItems(const QUrl &callback)
{
    QMap<QString, QString> items;
    if (!callback.hasQuery())
        return items;
    for (const auto &[name, value] : QUrlQuery(callback).queryItems(QUrl::FullyDecoded)) {
        // QMap::insert overwrites, so without this test the last duplicate would win;
        // "state=a&state=b" has to give "a".
        if (!items.contains(name))
            items.insert(name, value);
    }
    return items;
}

QString SlackAuth::codeFrom(const QUrl &callback, const QString &state)
{
    const QMap<QString, QString> items = callbackItems(callback);
    // The state first: whatever else reaches the port cannot end the sign-in
    // with a text or a code of its choosing.
    const auto given = items.constFind(QStringLiteral("state"));
    if (given == items.constEnd() || *given != state)
        throw AuthError::stateMismatch();
    // Presence alone decides: an "error" item with an empty value still denies, even beside a
    // code.
    const auto error = items.constFind(QStringLiteral("error"));
    if (error != items.constEnd())
        throw AuthError::denied(*error);
    const QString code = items.value(QStringLiteral("code")).trimmed();
    if (code.isEmpty())
        throw AuthError::missingCode();
    return code;
}

QCoro::Task<QString> SlackAuth::exchange(QString code, QUrl authURL)
{
    HTTP::Request request;
    request.method = QStringLiteral("POST");
    request.url = appending(authURL, QStringLiteral("slack/token"));
    request.setHeader("Content-Type", "application/json");
    request.timeoutSeconds = tokenTimeoutSeconds;
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson(QJsonDocument::Compact);
    // A named context: GCC 12 destroys a default argument made inside a
    // co_await expression twice.
    Async::Context context;
    const HTTP::Data answer = co_await HTTP::data(std::move(request), false, context);
    // The status is not tested here, so an error code in the JSON of a failed reply still reaches
    // the caller.
    co_return tokenFrom(answer.response.status, answer.body);
}

QString SlackAuth::tokenFrom(int status, const QByteArray &body)
{
    TokenResponse reply;
    try {
        reply = TokenResponse::fromJSON(JSONReader::parse(body));
    } catch (const DecodingError &) {
        // The body becomes part of a text the user sees: anything in it that
        // looks like a credential is hidden, as in the log.
        throw HTTPError(status, Log::scrub(QString::fromUtf8(body.left(300))));
    }
    // An "ok" reply with a missing or blank token falls through to the throw, as "unknown_error"
    // when it names no error.
    if (reply.ok && reply.accessToken) {
        const QString token = reply.accessToken->trimmed();
        if (!token.isEmpty())
            return token;
    }
    throw SlackError::api(reply.error.value_or(QStringLiteral("unknown_error")));
}
