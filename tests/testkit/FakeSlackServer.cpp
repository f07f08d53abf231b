#include "testkit/FakeSlackServer.h"

#include "Support/HTTP.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <mutex>

namespace QuorvantaTest {

namespace {

FakeSlackServer::Response slackJson(const QJsonObject &object, int status = 200)
{
    return FakeSlackServer::Response::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

} // namespace

struct FakeSlackServer::State {
    mutable std::mutex lock;
    QMap<QString, Handler> handlers;
    std::optional<QJsonArray> channels;
    int pageSize = 0;
    std::optional<QMap<QString, QJsonObject>> profiles;
    std::optional<QMap<QString, QJsonObject>> users;
    QStringList acceptedTokens;
    QStringList violations;
};

FakeSlackServer::FakeSlackServer() : d(std::make_unique<State>())
{
    m_http.setFallback([this](const Request &request) { return handle(request); });
}

FakeSlackServer::~FakeSlackServer()
{
    // The shared session keeps connections alive; the server would wait for them to close.
    HTTP::session().manager()->clearConnectionCache();
    m_http.stop();
}

FakeSlackServer::Response FakeSlackServer::ok(QJsonObject members)
{
    if (!members.contains(QStringLiteral("ok")))
        members.insert(QStringLiteral("ok"), true);
    return slackJson(members);
}

FakeSlackServer::Response FakeSlackServer::error(const QString &code)
{
    return slackJson(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}});
}

FakeSlackServer::Response FakeSlackServer::rateLimited(const std::optional<QString> &retryAfter)
{
    Response response = slackJson(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("ratelimited")}}, 429);
    if (retryAfter)
        response.headers.append({QByteArray("Retry-After"), retryAfter->toUtf8()});
    return response;
}

void FakeSlackServer::on(const QString &method, Response response)
{
    onHandler(method, [response](const Request &) { return response; });
}

void FakeSlackServer::onSequence(const QString &method, QList<Response> responses)
{
    auto next = std::make_shared<int>(0);
    auto lock = std::make_shared<std::mutex>();
    onHandler(method, [responses, next, lock](const Request &) {
        std::lock_guard guard(*lock);
        const int index = std::min(*next, static_cast<int>(responses.size()) - 1);
        ++*next;
        return responses.at(index);
    });
}

void FakeSlackServer::onHandler(const QString &method, Handler handler)
{
    std::lock_guard guard(d->lock);
    d->handlers.insert(method, std::move(handler));
}

void FakeSlackServer::setChannels(QJsonArray channels, int pageSize)
{
    std::lock_guard guard(d->lock);
    d->channels = std::move(channels);
    d->pageSize = pageSize;
}

void FakeSlackServer::setProfiles(QMap<QString, QJsonObject> profiles)
{
    std::lock_guard guard(d->lock);
    d->profiles = std::move(profiles);
}

void FakeSlackServer::setUsers(QMap<QString, QJsonObject> usersByEmail)
{
    std::lock_guard guard(d->lock);
    d->users = std::move(usersByEmail);
}

void FakeSlackServer::setAcceptedTokens(QStringList tokens)
{
    std::lock_guard guard(d->lock);
    d->acceptedTokens = std::move(tokens);
}

QList<FakeSlackServer::Request> FakeSlackServer::requests(const QString &method) const
{
    return m_http.requests(QStringLiteral("/api/") + method);
}

QStringList FakeSlackServer::violations() const
{
    std::lock_guard guard(d->lock);
    return d->violations;
}

void FakeSlackServer::clearRequests()
{
    m_http.clearRequests();
    std::lock_guard guard(d->lock);
    d->violations.clear();
}

QList<std::pair<QString, QString>> FakeSlackServer::queryPairs(const Request &request)
{
    QList<std::pair<QString, QString>> pairs;
    const QUrlQuery query(request.query);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        pairs.append({name, value});
    return pairs;
}

QJsonObject FakeSlackServer::jsonBody(const Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

FakeSlackServer::Response FakeSlackServer::handle(const Request &request)
{
    const QString prefix = QStringLiteral("/api/");
    const QString method = request.path.startsWith(prefix) ? request.path.mid(prefix.size()) : QString();

    std::unique_lock guard(d->lock);
    const auto violation = [&](const QString &what) { d->violations << method + QStringLiteral(": ") + what; };
    if (method.isEmpty()) {
        violation(QStringLiteral("path outside /api/: ") + request.path);
        return Response::text("Not found", 404);
    }
    const QString authorization = request.header(QStringLiteral("Authorization"));
    if (!authorization.startsWith(QStringLiteral("Bearer ")) || authorization.size() <= 7)
        violation(QStringLiteral("no bearer token"));
    if (request.method == QLatin1String("GET")) {
        if (!request.body.isEmpty())
            violation(QStringLiteral("GET with a body"));
        if (request.headers.contains(QStringLiteral("content-type")))
            violation(QStringLiteral("GET with a Content-Type"));
    } else if (request.method == QLatin1String("POST")) {
        if (request.header(QStringLiteral("Content-Type")) != QLatin1String("application/json; charset=utf-8"))
            violation(QStringLiteral("POST Content-Type ") + request.header(QStringLiteral("Content-Type")));
        QJsonParseError parse;
        if (!QJsonDocument::fromJson(request.body, &parse).isObject())
            violation(QStringLiteral("POST body is not a JSON object"));
        if (!request.query.isEmpty())
            violation(QStringLiteral("POST with a query"));
    } else {
        violation(QStringLiteral("method ") + request.method);
    }

    if (!d->acceptedTokens.isEmpty() && !d->acceptedTokens.contains(authorization.mid(7)))
        return error(QStringLiteral("invalid_auth"));

    if (const auto it = d->handlers.constFind(method); it != d->handlers.constEnd()) {
        const Handler handler = it.value();
        guard.unlock();
        return handler(request);
    }

    if (method == QLatin1String("users.conversations") && d->channels) {
        const int limit = request.param(QStringLiteral("limit")).toInt();
        const int size = d->pageSize > 0 ? d->pageSize : std::max(limit, 1);
        const QString cursor = request.param(QStringLiteral("cursor"));
        const int offset = cursor.startsWith(QLatin1Char('c')) ? cursor.mid(1).toInt() : 0;
        QJsonArray page;
        for (int i = offset; i < d->channels->size() && i < offset + size; ++i)
            page.append(d->channels->at(i));
        const QString next = offset + size < d->channels->size() ? QStringLiteral("c%1").arg(offset + size) : QString();
        return ok(QJsonObject{{QStringLiteral("channels"), page},
                              {QStringLiteral("response_metadata"), QJsonObject{{QStringLiteral("next_cursor"), next}}}});
    }
    if (method == QLatin1String("users.profile.get") && d->profiles) {
        const auto it = d->profiles->constFind(request.param(QStringLiteral("user")));
        if (it == d->profiles->constEnd())
            return error(QStringLiteral("user_not_found"));
        return ok(QJsonObject{{QStringLiteral("profile"), it.value()}});
    }
    if (method == QLatin1String("users.lookupByEmail") && d->users) {
        const auto it = d->users->constFind(request.param(QStringLiteral("email")));
        if (it == d->users->constEnd())
            return error(QStringLiteral("users_not_found"));
        return ok(QJsonObject{{QStringLiteral("user"), it.value()}});
    }
    return error(QStringLiteral("unknown_method"));
}

} // namespace QuorvantaTest
