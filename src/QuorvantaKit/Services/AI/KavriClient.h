#pragma once

// The one client of the language-model service, reached through the AI
// server: one system prompt and one user message in, one answer text out,
// folded into a plain paragraph or, for callers that asked for JSON, left as
// it is apart from reasoning blocks.
//
// A small immutable value built per use (fromSettings), so a change of the AI
// server address or of the model takes effect at the next operation. It holds
// no session of its own: every request's bearer token comes from the token
// provider (the AI server session), and an unauthorized answer lets the
// session drop the refused token before the one retry. Copies may be used
// from several tasks at once.

#include "Services/AI/KavriError.h"
#include "Support/Async.h"
#include "Support/UserDefaults.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class ManagedAI;

class KavriClient {
public:
    // The bearer token of one request.
    using TokenProvider = std::function<QCoro::Task<QString>(Async::Context)>;
    // Runs before the one retry after an HTTP 401 answer, with the token that was refused.
    using UnauthorizedHandler = std::function<void(const QString &refusedToken)>;

    // apiKey is the fixed bearer, used only without a token provider; baseURL
    // is the AI server address with "v1" appended.
    KavriClient(QString apiKey, QString model, QUrl baseURL, TokenProvider tokenProvider = {},
                UnauthorizedHandler onUnauthorized = {});

    // The client of the configured AI server with the chosen model and the
    // process's AI session; absent when no AI server address is configured.
    static std::optional<KavriClient> fromSettings(const UserDefaults &store = UserDefaults::shared());
    // A client of the AI server at `server` whose tokens come from `session`,
    // which must outlive the client.
    static KavriClient withSession(const QUrl &server, QString model, ManagedAI &session);
    // The model id the settings choose: the stored id when it is one of the
    // offered models, else the default.
    static QString chosenModel(const UserDefaults &store = UserDefaults::shared());

    // One chat request, and one more after an unauthorized answer.
    QCoro::Task<QString> complete(QString system, QString user, int maxTokens, double temperature, bool raw,
                                  Async::Context context = {}) const;

    // The text folded into one plain paragraph: reasoning blocks, bold markers,
    // heading and bullet markers and line breaks removed.
    static QString clean(const QString &text);

    // --- The wire, for tests and the fuzz target ---
    // The request body: model, the two messages, temperature, stream false, max_tokens, in that order.
    static QByteArray requestBody(const QString &model, const QString &system, const QString &user, double temperature,
                                  int maxTokens);
    // The answer text of a 2xx body, shaped; throws DecodingError for a body
    // that is not a chat response and KavriError::emptyResponse when no text is left.
    static QString answerText(const QByteArray &body, bool raw);
    // The error of an answer outside 200-299.
    static KavriError errorFor(qint64 status, const QByteArray &body);
    // The operation id (when there is one), ".", and a random part in base 36.
    static QString requestID(const std::optional<QString> &op);

    static constexpr int timeoutSeconds = 90;

    const QString &apiKey() const { return m_apiKey; }
    const QString &model() const { return m_model; }
    const QUrl &baseURL() const { return m_baseURL; }
    bool hasTokenProvider() const { return static_cast<bool>(m_tokenProvider); }
    // Where the bearer tokens come from (empty with a fixed key).
    const TokenProvider &tokenProvider() const { return m_tokenProvider; }

private:
    static QCoro::Task<QString> completeIn(KavriClient self, QString system, QString user, int maxTokens,
                                           double temperature, bool raw, Async::Context context);
    // One attempt: a token, then the request.
    static QCoro::Task<QString> send(KavriClient self, QString system, QString user, int maxTokens, double temperature,
                                     bool raw, Async::Context context);
    static QCoro::Task<QString> token(KavriClient self, Async::Context context);
    static QCoro::Task<QString> sendWith(KavriClient self, QString token, QString system, QString user, int maxTokens,
                                         double temperature, bool raw, Async::Context context);

    QString m_apiKey;
    QString m_model;
    QUrl m_baseURL;
    TokenProvider m_tokenProvider;
    UnauthorizedHandler m_onUnauthorized;
};
