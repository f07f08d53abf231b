#pragma once

#include "testkit/FakeHttpServer.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace QuorvantaTest {

// A loopback stand-in for the maker's AI server, answering its three requests
// in their JSON shapes:
//   POST /v1/session           {"id_token"} -> {"token", "expires_at"}; a new
//                              token "session-1", "session-2", ... per grant
//   POST /v1/chat/completions  a chat request with a Bearer session token ->
//                              {"choices":[{"message":{"content"}}]}
//   GET  /v1/usage             a Bearer session token -> the four counters
//                              (fixed, or counted from the chats answered)
// Chat and usage requests need a live session token (granted and not
// revoked); others get 401 with the server's error envelope, which the
// scripted answers never bypass. Answers are scripted per request: queued
// answers are used first, in order (status, body, delay, dropped connection);
// after them the default behaviour answers. Every request is recorded by the
// underlying FakeHttpServer (http()); chats() gives the chat requests decoded.
//
// Typical use:
//     FakeAIServer ai;
//     ai.queueAnswer("First note");            // the next chat answer
//     ai.queueChat(FakeAIServer::error(503, "overloaded"));
//     ... run the code under test against ai.address() ...
//     EXPECT_EQ(ai.lastChat().user, expectedPrompt);
class FakeAIServer {
public:
    // One chat request as the server received it.
    struct ChatCall {
        FakeHttpServer::Request request;
        QString bearer; // the token after "Bearer "
        QString requestID; // the "X-Request-ID" header
        QJsonObject body; // the whole body (empty when it is not a JSON object)
        QString model;
        QString system; // the content of the first message
        QString user; // the content of the second message
        QStringList roles; // the role of every message, in order
        double temperature = -1;
        qint64 maxTokens = -1;
        std::optional<bool> stream;
    };

    static inline const QString sessionPath = QStringLiteral("/v1/session");
    static inline const QString chatPath = QStringLiteral("/v1/chat/completions");
    static inline const QString usagePath = QStringLiteral("/v1/usage");

    FakeAIServer();
    ~FakeAIServer();
    FakeAIServer(const FakeAIServer &) = delete;
    FakeAIServer &operator=(const FakeAIServer &) = delete;

    FakeHttpServer &http() { return m_http; }
    QString baseUrl() const { return m_http.baseUrl(); }
    // The AI server address the clients are given.
    QUrl address() const { return QUrl(baseUrl()); }

    // --- Sessions ---
    // The expiry of every later grant (default 2100-01-01 00:00 UTC).
    void setSessionExpiry(const QDateTime &expires);
    // Waits this long before answering every session start.
    void setSessionDelay(int ms);
    // The next session starts get these answers instead, in order. A 200
    // answer whose body holds a token makes that token live.
    void queueSession(FakeHttpServer::Response response);
    // Only these Google ID tokens buy a session; others get 401. Empty (the default): any non-empty token.
    void setAcceptedIDTokens(QStringList idTokens);
    // How many sessions were granted, and their tokens in order.
    int sessionsGranted() const;
    QStringList grantedTokens() const;
    // The "id_token" of every session request, in order.
    QStringList idTokens() const;
    // A granted token stops being accepted: chat and usage requests with it get 401.
    void revoke(const QString &token);
    void revokeAll();

    // --- Chat completions ---
    // The next chat answer: 200 with this content.
    void queueAnswer(const QString &content);
    // The next chat answer, any status, body, delay or a dropped connection.
    void queueChat(FakeHttpServer::Response response);
    // The answer after the queue is used up; default: 200 with "Fake answer.".
    void setChatHandler(std::function<FakeHttpServer::Response(const ChatCall &)> handler);
    // Waits this long before answering every chat request.
    void setChatDelay(int ms);
    // Accept chat and usage requests without a live session token.
    void setRequireSession(bool require);
    QList<ChatCall> chats() const;
    ChatCall lastChat() const;
    int chatCount() const;

    // --- Usage ---
    // Fixed counters, whatever the chats.
    void setUsage(qint64 requests, qint64 tokens, qint64 dailyRequests, qint64 dailyTokens);
    // Counters that follow the chats as a server counts its day: every chat
    // answered with a 2xx status is one request, and its tokens are those of
    // its messages and its answer (a token for every four bytes of UTF-8,
    // rounded up); the allowances stay as given. Counts from zero, from now.
    void countUsage(qint64 dailyRequests, qint64 dailyTokens);
    // A token estimate of a text: a token for every four bytes of UTF-8, rounded up.
    static qint64 tokenEstimate(const QString &text);
    void queueUsage(FakeHttpServer::Response response);

    // --- Bodies ---
    // A chat answer with one choice; an absent content leaves "content" out.
    static QByteArray chatBody(const std::optional<QString> &content);
    static FakeHttpServer::Response answer(const QString &content);
    // The server's error envelope {"error":{"message"}}.
    static QByteArray errorEnvelope(const QString &message);
    static FakeHttpServer::Response error(int status, const QString &message);
    static QByteArray sessionBody(const QString &token, double expiresAt);

    static ChatCall decodeChat(const FakeHttpServer::Request &request);

private:
    struct State;
    FakeHttpServer::Response session(const FakeHttpServer::Request &request);
    FakeHttpServer::Response chat(const FakeHttpServer::Request &request);
    FakeHttpServer::Response usage(const FakeHttpServer::Request &request);
    FakeHttpServer::Response counted(const ChatCall &call, FakeHttpServer::Response response);

    std::unique_ptr<State> d;
    FakeHttpServer m_http;
};

} // namespace QuorvantaTest
