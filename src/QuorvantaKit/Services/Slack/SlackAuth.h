#pragma once

#include "Auth/LoopbackServer.h"
#include "Platform/BrowserOpener.h"
#include "Support/Async.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class JSONReader;

// Obtains a Slack user token through the product web site's sign-in relay.
// The browser is sent to the relay's "slack/authorize" page with the port of
// a one-shot loopback listener and a fresh state value; the relay sends the
// browser back to 127.0.0.1 on that port at "/slack/callback" with the state
// and a one-time code, which is traded for the token at the relay's
// "slack/token".
//
// The token is handed to the caller and kept nowhere: checking it against
// Slack and storing it in the keyring are the caller's work. Nothing here
// writes a log entry (the token request is logged by the HTTP layer, without
// its body).
//
// Lives on the main thread. signIn() suspends while the listener waits and
// while the token is requested, so cancel() or a newer signIn() can run in
// between; the listener of a sign-in is cleared only when it is still the
// active one.
class SlackAuth {
public:
    struct Options {
        std::shared_ptr<BrowserOpener> browser; // the desktop's default browser when empty
        std::shared_ptr<Async::Clock> clock; // the real clock when empty
        // The relay's base address; OAuthConfig::slackAuthURL when empty.
        std::function<std::optional<QUrl>()> authURL;
        double callbackTimeoutSeconds = 300;
    };

    static const QString callbackPath; // "/slack/callback"
    static constexpr int tokenTimeoutSeconds = 60;

    SlackAuth();
    explicit SlackAuth(Options options);
    ~SlackAuth();
    SlackAuth(const SlackAuth &) = delete;
    SlackAuth &operator=(const SlackAuth &) = delete;

    // The one instance of the process, made on first use.
    static SlackAuth &shared();

    // Runs one whole sign-in and gives the token, trimmed and never empty.
    // Throws AuthError (notConfigured, cancelled, timedOut, stateMismatch,
    // denied, missingCode), the listener's error, the transport error of the
    // token request, HTTPError for a reply that does not decode, and
    // SlackError for a reply without a usable token.
    QCoro::Task<QString> signIn();
    // Ends the sign-in in progress: one that still starts or waits for its
    // callback ends with AuthError::cancelled; one whose callback has arrived
    // goes on.
    void cancel();

    bool hasActiveServer() const { return m_state->activeServer != nullptr; }

    // --- The steps, for tests ---

    // The base address with one path component appended ("slack/token").
    static QUrl appending(const QUrl &base, const QString &component);
    // The query items of a callback, percent-decoded: the first occurrence of
    // a name counts; an item without a value is the empty text.
    static QMap<QString, QString> callbackItems(const QUrl &callback);
    // The code of a callback for the given state, trimmed. The state is
    // checked before anything else the callback carries.
    static QString codeFrom(const QUrl &callback, const QString &state);
    // The token of the relay's reply, whatever its HTTP status.
    static QString tokenFrom(int status, const QByteArray &body);

private:
    // The relay's reply to the token request.
    struct TokenResponse {
        bool ok = false;
        std::optional<QString> error;
        std::optional<QString> accessToken;
        static TokenResponse fromJSON(const JSONReader &reader);
    };

    struct State {
        Options options;
        std::shared_ptr<LoopbackServer> activeServer;
    };

    static QCoro::Task<QString> signInIn(std::shared_ptr<State> self);
    static QCoro::Task<QString> run(std::shared_ptr<State> self, std::shared_ptr<LoopbackServer> server, QUrl authURL);
    static void end(const std::shared_ptr<State> &self, const std::shared_ptr<LoopbackServer> &server);
    static QCoro::Task<QString> exchange(QString code, QUrl authURL);

    std::shared_ptr<State> m_state;
};
