/*
 * Answers session, chat and usage requests from memory, so that a test can script the replies and
 * look at what the client sent. A session request trades an ID token for a bearer token, which
 * chat and usage requests must then carry unless sessions are not required. Queued replies are
 * used up first; after them come built-in ones, or for chats the test's handler. Successful chats
 * can add to the numbers that a usage request reports. The test's setters and the server's threads
 * share one State behind its lock, while the list of chats is decoded from the requests the HTTP
 * server holds.
 */
#include "testkit/FakeAIServer.h"

#include "Support/HTTP.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QJsonDocument>
#include <QSet>

#include <mutex>

namespace QuorvantaTest {

using Response = FakeHttpServer::Response;

struct FakeAIServer::State {
    // Guards all the fields below. It is not recursive: code that holds it must not call a method
    // that takes it again, such as counted().
    mutable std::mutex lock;

    // In seconds, as sessionBody() sends it.
    double expiresAt = 4102444800.0; // 2100-01-01 00:00 UTC
    int sessionDelayMs = 0;
    QList<Response> sessionQueue;
    // While empty, any ID token that is not itself empty is accepted.
    QStringList acceptedIDTokens;
    // A history: revoking a token takes it out of `live` but leaves it here.
    QStringList granted;
    QStringList idTokens;
    QSet<QString> live;
    int nextSession = 1;

    QList<Response> chatQueue;
    std::function<Response(const ChatCall &)> chatHandler;
    int chatDelayMs = 0;
    bool requireSession = true;

    QJsonObject usage{{"requests", 0}, {"tokens", 0}, {"daily_requests", 0}, {"daily_tokens", 0}};
    // When false, chats leave `usage` as the test set it.
    bool countUsage = false;
    QList<Response> usageQueue;

    // True when the request carries a live session token (or none is required).
    bool authorized(const FakeHttpServer::Request &request) const
    {
        // Takes no lock itself: chat() and usage() already hold it when they call.
        if (!requireSession)
            return true;
        const QString header = request.header(QStringLiteral("Authorization"));
        if (!header.startsWith(QLatin1String("Bearer ")))
            return false;
        // "Bearer " is seven characters long; the rest must match a live token exactly.
        return live.contains(header.mid(7));
    }
};

namespace {

Response withDelay(Response response, int delayMs)
{
    // The longer delay wins, they are not added: a response with 200 ms under a general delay of
    // 50 ms still waits 200 ms.
    response.delayMs = std::max(response.delayMs, delayMs);
    return response;
}

Response unauthorized() { return FakeAIServer::error(401, QStringLiteral("Invalid or expired session.")); }

} // namespace

FakeAIServer::FakeAIServer() : d(std::make_unique<State>())
{
    // The handlers capture `this` and read `d`, which the initialiser list has already filled by
    // the time a route exists.
    m_http.onHandler(QStringLiteral("POST"), sessionPath, [this](const FakeHttpServer::Request &r) { return session(r); });
    m_http.onHandler(QStringLiteral("POST"), chatPath, [this](const FakeHttpServer::Request &r) { return chat(r); });
    m_http.onHandler(QStringLiteral("GET"), usagePath, [this](const FakeHttpServer::Request &r) { return usage(r); });
}

FakeAIServer::~FakeAIServer()
{
    // Idle keep-alive connections of the shared session would hold the
    // server's workers until their timeout; close them first. The server's
    // threads are joined before the state goes.
    HTTP::session().manager()->clearConnectionCache();
    m_http.stop();
}

// --- Sessions ---

void FakeAIServer::setSessionExpiry(const QDateTime &expires)
{
    std::lock_guard guard(d->lock);
    // Changes only the expiry announced with sessions granted from now on. authorized() looks at
    // `live` alone, so a token past its expiry keeps working here until it is revoked.
    d->expiresAt = static_cast<double>(expires.toMSecsSinceEpoch()) / 1000.0;
}

void FakeAIServer::setSessionDelay(int ms)
{
    std::lock_guard guard(d->lock);
    d->sessionDelayMs = ms;
}

void FakeAIServer::queueSession(Response response)
{
    std::lock_guard guard(d->lock);
    d->sessionQueue.append(std::move(response));
}

void FakeAIServer::setAcceptedIDTokens(QStringList idTokens)
{
    std::lock_guard guard(d->lock);
    d->acceptedIDTokens = std::move(idTokens);
}

int FakeAIServer::sessionsGranted() const
{
    std::lock_guard guard(d->lock);
    return static_cast<int>(d->granted.size());
}

QStringList FakeAIServer::grantedTokens() const
{
    std::lock_guard guard(d->lock);
    return d->granted;
}

QStringList FakeAIServer::idTokens() const
{
    std::lock_guard guard(d->lock);
    return d->idTokens;
}

void FakeAIServer::revoke(const QString &token)
{
    std::lock_guard guard(d->lock);
    // The next request with this token gets a 401; sessionsGranted() and grantedTokens() do not
    // change.
    d->live.remove(token);
}

void FakeAIServer::revokeAll()
{
    std::lock_guard guard(d->lock);
    d->live.clear();
}

Response FakeAIServer::session(const FakeHttpServer::Request &request)
{
    // A body that is not a JSON object ends up as an empty ID token, which is refused with 400
    // below unless a reply is queued.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString idToken = body.value(QStringLiteral("id_token")).toString();

    std::lock_guard guard(d->lock);
    // Noted before any decision, so idTokens() also shows the empty and refused ones.
    d->idTokens.append(idToken);
    // A queued reply skips the ID token checks below.
    if (!d->sessionQueue.isEmpty()) {
        Response scripted = d->sessionQueue.takeFirst();
        // A scripted grant must put its token in `live` too, or the chat that follows with it
        // would be refused. Other statuses and dropped connections grant nothing.
        if (scripted.status == 200 && !scripted.dropConnection) {
            const QString token = QJsonDocument::fromJson(scripted.body).object().value(QStringLiteral("token")).toString();
            if (!token.isEmpty()) {
                d->live.insert(token);
                d->granted.append(token);
            }
        }
        return withDelay(scripted, d->sessionDelayMs);
    }
    if (idToken.isEmpty())
        return withDelay(error(400, QStringLiteral("id_token is required.")), d->sessionDelayMs);
    if (!d->acceptedIDTokens.isEmpty() && !d->acceptedIDTokens.contains(idToken))
        return withDelay(error(401, QStringLiteral("Google sign-in was not accepted.")), d->sessionDelayMs);

    // Numbered from session-1; scripted grants do not advance the number.
    const QString token = QStringLiteral("session-%1").arg(d->nextSession++);
    d->live.insert(token);
    d->granted.append(token);
    return withDelay(Response::json(sessionBody(token, d->expiresAt)), d->sessionDelayMs);
}

// --- Chat ---

void FakeAIServer::queueAnswer(const QString &content) { queueChat(answer(content)); }

void FakeAIServer::queueChat(Response response)
{
    std::lock_guard guard(d->lock);
    d->chatQueue.append(std::move(response));
}

void FakeAIServer::setChatHandler(std::function<Response(const ChatCall &)> handler)
{
    std::lock_guard guard(d->lock);
    d->chatHandler = std::move(handler);
}

void FakeAIServer::setChatDelay(int ms)
{
    std::lock_guard guard(d->lock);
    d->chatDelayMs = ms;
}

void FakeAIServer::setRequireSession(bool require)
{
    std::lock_guard guard(d->lock);
    d->requireSession = require;
}

QList<FakeAIServer::ChatCall> FakeAIServer::chats() const
{
    // Decoded afresh on each call and without State's lock, as nothing here reads State.
    QList<ChatCall> out;
    for (const auto &request : m_http.requests(chatPath))
        out.append(decodeChat(request));
    return out;
}

FakeAIServer::ChatCall FakeAIServer::lastChat() const
{
    const auto all = chats();
    return all.isEmpty() ? ChatCall{} : all.last();
}

int FakeAIServer::chatCount() const { return m_http.count(chatPath); }

Response FakeAIServer::chat(const FakeHttpServer::Request &request)
{
    // Filled under the lock and used after it is released, because counted() takes the lock again.
    std::function<Response(const ChatCall &)> handler;
    std::optional<Response> queued;
    int delay = 0;
    {
        std::lock_guard guard(d->lock);
        delay = d->chatDelayMs;
        // Checked before the queue is touched: a refused chat uses up no answer, so the queued one
        // is still there when the client retries with a new session.
        if (!d->authorized(request))
            return withDelay(unauthorized(), delay);
        if (!d->chatQueue.isEmpty())
            queued = d->chatQueue.takeFirst();
        // A copy, so that setChatHandler() can replace the handler while this call still runs the
        // old one.
        handler = d->chatHandler;
    }
    const ChatCall call = decodeChat(request);
    if (queued)
        return withDelay(counted(call, std::move(*queued)), delay);
    // The handler runs outside the lock: it may call back into the server.
    if (handler)
        return withDelay(counted(call, handler(call)), delay);
    return withDelay(counted(call, answer(QStringLiteral("Fake answer."))), delay);
}

Response FakeAIServer::counted(const ChatCall &call, Response response)
{
    std::lock_guard guard(d->lock);
    // Only answers with a 2xx status that reach the client are counted.
    if (!d->countUsage || response.status < 200 || response.status > 299 || response.dropConnection)
        return response;
    // Adds up the estimates of each message and each answer. A single message "abcde" (5 bytes, 2
    // tokens) answered with "Fake answer." (12 bytes, 3 tokens) adds 5. Content that is not a
    // string counts as 0.
    qint64 tokens = 0;
    for (const auto &message : call.body.value(QStringLiteral("messages")).toArray())
        tokens += tokenEstimate(message.toObject().value(QStringLiteral("content")).toString());
    const QJsonArray choices = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("choices")).toArray();
    for (const auto &choice : choices)
        tokens += tokenEstimate(choice.toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toString());
    // The two daily values stay as countUsage() was given them.
    d->usage.insert(QStringLiteral("requests"), d->usage.value(QStringLiteral("requests")).toInteger() + 1);
    d->usage.insert(QStringLiteral("tokens"), d->usage.value(QStringLiteral("tokens")).toInteger() + tokens);
    return response;
}

FakeAIServer::ChatCall FakeAIServer::decodeChat(const FakeHttpServer::Request &request)
{
    ChatCall call;
    call.request = request;
    const QString authorization = request.header(QStringLiteral("Authorization"));
    if (authorization.startsWith(QLatin1String("Bearer ")))
        call.bearer = authorization.mid(7);
    call.requestID = request.header(QStringLiteral("X-Request-ID"));
    call.body = QJsonDocument::fromJson(request.body).object();
    call.model = call.body.value(QStringLiteral("model")).toString();
    const QJsonArray messages = call.body.value(QStringLiteral("messages")).toArray();
    for (const auto &message : messages)
        call.roles.append(message.toObject().value(QStringLiteral("role")).toString());
    // Taken by position, not by role: the first message is `system` and the second `user`,
    // whatever `roles` says.
    if (messages.size() > 0)
        call.system = messages.at(0).toObject().value(QStringLiteral("content")).toString();
    if (messages.size() > 1)
        call.user = messages.at(1).toObject().value(QStringLiteral("content")).toString();
    // Assigned only when the key was sent; otherwise the field keeps its default. The same goes
    // for max_tokens.
    if (call.body.contains(QStringLiteral("temperature")))
        call.temperature = call.body.value(QStringLiteral("temperature")).toDouble();
    if (call.body.contains(QStringLiteral("max_tokens")))
        call.maxTokens = call.body.value(QStringLiteral("max_tokens")).toInteger();
    // A value that is not a JSON boolean, such as the string "true", is ignored.
    if (call.body.value(QStringLiteral("stream")).isBool())
        call.stream = call.body.value(QStringLiteral("stream")).toBool();
    return call;
}

// --- Usage ---

void FakeAIServer::setUsage(qint64 requests, qint64 tokens, qint64 dailyRequests, qint64 dailyTokens)
{
    std::lock_guard guard(d->lock);
    // Fixed numbers: later chats no longer add to them.
    d->countUsage = false;
    d->usage = QJsonObject{{"requests", requests}, {"tokens", tokens}, {"daily_requests", dailyRequests},
                           {"daily_tokens", dailyTokens}};
}

void FakeAIServer::countUsage(qint64 dailyRequests, qint64 dailyTokens)
{
    std::lock_guard guard(d->lock);
    d->countUsage = true;
    // Counting starts again from zero, whatever was counted or set before.
    d->usage = QJsonObject{{"requests", 0}, {"tokens", 0}, {"daily_requests", dailyRequests}, {"daily_tokens", dailyTokens}};
}

qint64 FakeAIServer::tokenEstimate(const QString &text)
{
    // A quarter of the UTF-8 bytes, rounded up: 0 bytes give 0, 4 give 1 and 5 give 2. Two Hangul
    // syllables take 6 bytes and so give 2.
    return (text.toUtf8().size() + 3) / 4;
}

void FakeAIServer::queueUsage(Response response)
{
    std::lock_guard guard(d->lock);
    d->usageQueue.append(std::move(response));
}

Response FakeAIServer::usage(const FakeHttpServer::Request &request)
{
    std::lock_guard guard(d->lock);
    // Unlike in chat(), a queued reply comes before the token check, so a request without a
    // session gets it too.
    if (!d->usageQueue.isEmpty())
        return d->usageQueue.takeFirst();
    if (!d->authorized(request))
        return unauthorized();
    return Response::json(QJsonDocument(d->usage).toJson(QJsonDocument::Compact));
}

// --- Bodies ---

QByteArray FakeAIServer::chatBody(const std::optional<QString> &content)
{
    QJsonObject message{{"role", "assistant"}};
    // Without a value the key is left out altogether, while an empty string is sent as "content":
    // "".
    if (content)
        message.insert(QStringLiteral("content"), *content);
    const QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    const QJsonObject body{{"id", "chatcmpl-fake"}, {"object", "chat.completion"}, {"choices", QJsonArray{choice}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

Response FakeAIServer::answer(const QString &content) { return Response::json(chatBody(content)); }

QByteArray FakeAIServer::errorEnvelope(const QString &message)
{
    return QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", message}}}}).toJson(QJsonDocument::Compact);
}

Response FakeAIServer::error(int status, const QString &message) { return Response::json(errorEnvelope(message), status); }

QByteArray FakeAIServer::sessionBody(const QString &token, double expiresAt)
{
    return QJsonDocument(QJsonObject{{"token", token}, {"expires_at", expiresAt}}).toJson(QJsonDocument::Compact);
}

} // namespace QuorvantaTest
