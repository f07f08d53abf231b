#pragma once

#include "Auth/GoogleCredential.h"
#include "Auth/GoogleTokenResponse.h"
#include "Auth/GoogleUserInfo.h"
#include "Auth/LoopbackServer.h"
#include "Platform/BrowserOpener.h"
#include "Support/Async.h"
#include "Support/Keychain.h"
#include "Support/SharedLoad.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class JSONReader;
class SecretStore;
class UserDefaults;

// The one Google account of the system: it holds the credential in memory and
// owns every change to it (sign-in in the browser, token refresh, sign-out).
//
// It lives on the main thread; its operations are coroutines that suspend
// while they wait for the browser or the network, and other calls run in the
// meantime, so every step re-checks the state after a suspension. One token
// refresh at a time is shared by every caller of the same account that needs a
// new token (a caller of another account never joins it); a waiting caller's
// cancellation never cancels it, the sign-out does. The keyring is only called
// on its worker thread, except for the one read of the stored credential when
// the object is made.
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
        std::shared_ptr<SecretStore> secrets; // the keyring (Secret Service)
        std::shared_ptr<UserDefaults> defaults; // UserDefaults::shared(): remembers a sign-out the keyring refused
        std::shared_ptr<BrowserOpener> browser; // the desktop's default browser
        std::shared_ptr<Async::Clock> clock; // the real clock
        Endpoints endpoints = Endpoints::google();
        std::function<std::optional<QString>()> clientID; // OAuthConfig::googleClientID
        double callbackTimeoutSeconds = 300;
    };

    // The records live in files of their own; the names stay for the callers.
    using TokenResponse = GoogleTokenResponse;
    using UserInfo = GoogleUserInfo;

    static const QString credentialKey; // "google.credential"
    static const QString clientSecretKey; // "google.clientSecret"
    // Set while a signed-out credential could not be deleted from the keyring;
    // the delete is tried again before the credential is next read.
    static const QString pendingDeleteKey; // "google.pendingCredentialDelete"
    static const QString callbackPath; // "/oauth2/callback"
    static const QString calendarScope;
    static const QString gmailScope;
    static const QString directoryScope;
    // The scopes asked for at sign-in, in order.
    static const QStringList &scopes();

    // A token is handed out only while its expiry is more than this far ahead.
    static constexpr qint64 refreshMarginSeconds = 120;
    // The latest "exp" read from an ID token (the end of the year 9999).
    static constexpr double maxExpirySeconds = 253402300799.0;
    // The lifetime of a token whose answer gave none.
    static constexpr qint64 defaultLifetimeSeconds = 3600;

    // Reads nothing: the stored credential is read by load(), on the keyring's
    // worker thread (a locked keyring may ask the user to unlock it).
    GoogleAuth();
    explicit GoogleAuth(Options options);
    ~GoogleAuth() override;

    static GoogleAuth &shared();

    // Reads the stored credential once; later calls join that read or return
    // at once. An item that cannot be read or decoded means signed out. A
    // sign-in or sign-out that ends first decides, and the read is dropped.
    // Token requests wait for it themselves.
    QCoro::Task<void> load(Async::CancelToken waiter = {});
    bool isLoaded() const { return m_load.isFinished(); }

    // --- Account queries --- (signed out until load() has ended)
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
    // Forgets the account and revokes its refresh token; never fails. False
    // when the keyring refused to delete the stored credential: the delete is
    // then remembered and carried out before the credential is next read.
    QCoro::Task<bool> signOut();

    // The payload of a JSON Web Token, without any check of its signature.
    static std::optional<QJsonObject> claims(const QString &jwt);
    // The token's "exp" claim; absent when missing, not a number or out of range.
    static std::optional<QDateTime> expiry(const QString &jwt);

    // The client secret: the keyring item, else the build configuration, else none.
    static QCoro::Task<std::optional<QString>> clientSecret(Keychain keychain);

    bool hasActiveServer() const { return m_activeServer != nullptr; }
    bool isRefreshing() const { return m_refresh.isRunning(); }

private:
    // What a refresh needs, copied into it so that it holds nothing of the account.
    struct RefreshConfig {
        Keychain keychain;
        std::shared_ptr<Async::Clock> clock;
        QUrl tokenURL;
        std::function<std::optional<QString>()> clientID;
    };
    struct RefreshOutcome {
        GoogleCredential credential;
        bool stored = false; // false when the account changed while the refresh ran
    };

    static QCoro::Task<GoogleCredential> signInIn(QPointer<GoogleAuth> self, std::shared_ptr<LoopbackServer> server,
                                                  QString clientID, Options options, quint64 signOuts);
    static QCoro::Task<GoogleCredential> runSignIn(QPointer<GoogleAuth> self, std::shared_ptr<LoopbackServer> server,
                                                   QString clientID, Options options, quint64 signOuts);
    void endSignIn(const std::shared_ptr<LoopbackServer> &server);
    static QCoro::Task<std::optional<QString>> fetchEmail(QUrl userInfoURL, QString accessToken);

    // The token at once, or the refresh of this account to wait for (starting one when none runs).
    QCoro::Task<QString> tokenTask(bool forceRefresh, Async::CancelToken waiter);
    static QCoro::Task<QString> readyToken(QString token);
    static QCoro::Task<QString> awaitRefresh(QCoro::Task<RefreshOutcome> refresh, bool owner);
    static QCoro::Task<RefreshOutcome> runRefresh(QPointer<GoogleAuth> self, GoogleCredential copy, RefreshConfig config,
                                                  Async::CancelToken token);
    static QCoro::Task<GoogleCredential> refresh(GoogleCredential credential, RefreshConfig config, Async::CancelToken token);
    static QCoro::Task<QString> idTokenIn(QPointer<GoogleAuth> self, Async::CancelToken waiter);
    static QCoro::Task<QString> accessTokenIn(QPointer<GoogleAuth> self, bool forceRefresh, Async::CancelToken waiter);
    static QCoro::Task<bool> loadIn(QPointer<GoogleAuth> self, Keychain keychain, std::shared_ptr<UserDefaults> defaults);
    void setCredential(std::optional<GoogleCredential> credential);
    static QCoro::Task<bool> deleteStored(Keychain keychain, std::shared_ptr<UserDefaults> defaults);
    static QCoro::Task<void> revokeToken(QUrl revocation, QString token);
    RefreshConfig refreshConfig() const;

    Options m_options;
    Keychain m_keychain;
    std::optional<GoogleCredential> m_credential;
    // Raised at every change of m_credential: a stored read that finds it
    // changed is dropped.
    quint64 m_credentialRevision = 0;
    Async::Shared<bool> m_load;
    // Keyed by the account's refresh token: a caller joins only a refresh of its own account.
    Async::SharedLoad<RefreshOutcome> m_refresh;
    std::shared_ptr<LoopbackServer> m_activeServer;
    // Raised by every sign-out: a sign-in whose redirect had already arrived
    // when the user signed out keeps nothing of what it got.
    quint64 m_signOuts = 0;
    // Sign-ins whose new credential is being saved, not yet handed out.
    int m_signInSaves = 0;
};
