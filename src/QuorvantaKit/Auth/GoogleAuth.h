#pragma once

#include "Auth/GoogleCredential.h"
#include "Auth/KeychainStore.h"
#include "Auth/LoopbackServer.h"
#include "Platform/BrowserOpener.h"
#include "Support/Async.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class JSONReader;

// The one Google account of the system: it holds the credential in memory and
// owns every change to it (sign-in in the browser, token refresh, sign-out).
//
// It lives on the main thread; its operations are coroutines that suspend
// while they wait for the browser or the network, and other calls run in the
// meantime, so every step re-checks the state after a suspension. One token
// refresh at a time is shared by every caller that needs a new token; a
// waiting caller's cancellation never cancels it, the sign-out does.
class GoogleAuth : public QObject {
public:
    // Google's OAuth 2.0 endpoints; tests point them at a loopback fake.
    struct Endpoints {
        QUrl authorization;
        QUrl token;
        QUrl revocation;
        QUrl userInfo;

        // Google's published addresses.
        static Endpoints google();
    };

    // What the account is kept with. Anything left empty takes the system's own.
    struct Options {
        std::shared_ptr<KeychainStore> keychain; // the keyring
        std::shared_ptr<BrowserOpener> browser; // the desktop's default browser
        std::shared_ptr<Async::Clock> clock; // the real clock
        Endpoints endpoints = Endpoints::google();
        std::function<std::optional<QString>()> clientID; // OAuthConfig::googleClientID
        double callbackTimeoutSeconds = 300;
    };

    // The JSON answer of the token endpoint.
    struct TokenResponse {
        QString accessToken;
        std::optional<qint64> expiresIn;
        std::optional<QString> refreshToken;
        std::optional<QString> scope;
        std::optional<QString> idToken;

        bool operator==(const TokenResponse &) const = default;
        static TokenResponse fromJSON(const JSONReader &reader);
    };

    // The JSON answer of the userinfo endpoint.
    struct UserInfo {
        std::optional<QString> email;
        static UserInfo fromJSON(const JSONReader &reader);
    };

    static const QString credentialKey; // "google.credential"
    static const QString clientSecretKey; // "google.clientSecret"
    static const QString callbackPath; // "/oauth2/callback"
    static const QString calendarScope;
    static const QString gmailScope;
    static const QString directoryScope;
    // The scopes asked for at sign-in, in order.
    static const QStringList &scopes();

    // A token is handed out only while its expiry is more than this far ahead.
    static constexpr qint64 refreshMarginSeconds = 120;
    // The lifetime of a token whose answer gave none.
    static constexpr qint64 defaultLifetimeSeconds = 3600;

    // Reads the stored credential once; an item that cannot be read or decoded means signed out.
    GoogleAuth();
    explicit GoogleAuth(Options options);
    ~GoogleAuth() override;

    static GoogleAuth &shared();

    // --- Account queries ---
    bool isSignedIn() const { return m_credential.has_value(); }
    std::optional<QString> currentEmail() const;
    // Exact, case-sensitive comparison; false when signed out.
    bool hasScope(const QString &scope) const;
    QSet<QString> grantedScopes() const;
    const std::optional<GoogleCredential> &credential() const { return m_credential; }

    // --- Sign-in ---
    // Runs the browser sign-in and gives the new credential, which is also
    // kept and stored.
    QCoro::Task<GoogleCredential> signIn();
    // Gives up a sign-in that waits for the browser.
    void cancelSignIn();

    // --- Tokens and sign-out ---
    // A current access token, renewed first when it is due or when forced.
    QCoro::Task<QString> accessToken(bool forceRefresh = false, Async::CancelToken waiter = {});
    // A current OpenID Connect ID token.
    QCoro::Task<QString> idToken(Async::CancelToken waiter = {});
    // Forgets the account and revokes its refresh token; never fails.
    QCoro::Task<void> signOut();

    // The payload of a JSON Web Token, without any check of its signature.
    static std::optional<QJsonObject> claims(const QString &jwt);
    // The token's "exp" claim.
    static std::optional<QDateTime> expiry(const QString &jwt);

    // The client secret: the keyring item, else the build configuration, else none.
    static std::optional<QString> clientSecret(KeychainStore &keychain);

    bool hasActiveServer() const { return m_activeServer != nullptr; }
    bool isRefreshing() const { return m_refreshTask.isValid(); }

private:
    // What a refresh needs, copied into it so that it holds nothing of the account.
    struct RefreshConfig {
        std::shared_ptr<KeychainStore> keychain;
        std::shared_ptr<Async::Clock> clock;
        QUrl tokenURL;
        std::function<std::optional<QString>()> clientID;
    };
    struct RefreshOutcome {
        GoogleCredential credential;
        bool stored = false; // false when the account changed while the refresh ran
    };

    QCoro::Task<GoogleCredential> runSignIn(std::shared_ptr<LoopbackServer> server, QString clientID);
    void endSignIn(const std::shared_ptr<LoopbackServer> &server);
    static QCoro::Task<std::optional<QString>> fetchEmail(QUrl userInfoURL, QString accessToken);

    // The token at once, or the refresh to wait for (starting one when none runs).
    QCoro::Task<QString> tokenTask(bool forceRefresh, Async::CancelToken waiter);
    static QCoro::Task<QString> readyToken(QString token);
    static QCoro::Task<QString> awaitRefresh(Async::Shared<RefreshOutcome> task, Async::CancelToken waiter, bool owner);
    static QCoro::Task<RefreshOutcome> runRefresh(QPointer<GoogleAuth> self, GoogleCredential copy, quint64 id,
                                                  RefreshConfig config, Async::CancelToken token);
    static QCoro::Task<GoogleCredential> refresh(GoogleCredential credential, RefreshConfig config, Async::CancelToken token);
    RefreshOutcome finishRefresh(const GoogleCredential &copy, quint64 id, const std::optional<GoogleCredential> &renewed,
                                 std::exception_ptr error);

    void saveCredential(const std::optional<GoogleCredential> &credential);
    QCoro::Task<void> revokeToken(QString token);
    RefreshConfig refreshConfig() const;

    Options m_options;
    std::optional<GoogleCredential> m_credential;
    Async::Shared<RefreshOutcome> m_refreshTask;
    quint64 m_refreshID = 0; // which refresh m_refreshTask holds
    quint64 m_nextRefreshID = 1;
    std::shared_ptr<LoopbackServer> m_activeServer;
};
