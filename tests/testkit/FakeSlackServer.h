#pragma once

#include "testkit/FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <memory>
#include <optional>

namespace QuorvantaTest {

// A loopback stand-in for the Slack Web API ("/api/<method>"). Answers are
// scripted per Web API method; a few methods have canned behaviour: paged
// "users.conversations" with cursors, "users.profile.get" per user, and
// "users.lookupByEmail" per address. Unscripted methods answer
// {"ok":false,"error":"unknown_method"}.
//
// Every request is checked as Slack would see it: a bearer token in
// "Authorization"; a GET carries no body and no Content-Type; a POST carries
// "application/json; charset=utf-8" and a JSON object body and no query. What
// fails a check is listed in violations().
class FakeSlackServer {
public:
    using Response = FakeHttpServer::Response;
    using Request = FakeHttpServer::Request;
    using Handler = FakeHttpServer::Handler;

    FakeSlackServer();
    ~FakeSlackServer();
    FakeSlackServer(const FakeSlackServer &) = delete;
    FakeSlackServer &operator=(const FakeSlackServer &) = delete;

    FakeHttpServer &http() { return m_http; }
    // The base address the client is given.
    QString baseUrl() const { return m_http.baseUrl(); }

    // --- Answers ---
    static Response ok(QJsonObject members = {});
    static Response error(const QString &code);
    // Status 429, with a Retry-After header when given.
    static Response rateLimited(const std::optional<QString> &retryAfter = std::nullopt);

    void on(const QString &method, Response response);
    // Answers in turn; the last one repeats.
    void onSequence(const QString &method, QList<Response> responses);
    void onHandler(const QString &method, Handler handler);

    // users.conversations: these channels, `pageSize` a page (the request's
    // "limit" when 0), next_cursor "c<offset>" while more remain.
    void setChannels(QJsonArray channels, int pageSize = 0);
    // users.profile.get?user=<id>: {"ok":true,"profile":<object>}; ids not
    // given answer "user_not_found".
    void setProfiles(QMap<QString, QJsonObject> profiles);
    // users.lookupByEmail?email=<address>: {"ok":true,"user":<object>}; other
    // addresses answer "users_not_found".
    void setUsers(QMap<QString, QJsonObject> usersByEmail);
    // Only these tokens are accepted; others get {"ok":false,"error":"invalid_auth"}. Empty: any.
    void setAcceptedTokens(QStringList tokens);

    // --- What arrived ---
    QList<Request> requests(const QString &method) const;
    int count(const QString &method) const { return static_cast<int>(requests(method).size()); }
    // Every request, in order of arrival.
    QList<Request> requests() const { return m_http.requests(); }
    QStringList violations() const;
    void clearRequests();

    // The query of a request as (name, value) pairs in the order sent.
    static QList<std::pair<QString, QString>> queryPairs(const Request &request);
    // The JSON body of a POST.
    static QJsonObject jsonBody(const Request &request);

private:
    struct State;
    Response handle(const Request &request);

    std::unique_ptr<State> d;
    FakeHttpServer m_http;
};

} // namespace QuorvantaTest
