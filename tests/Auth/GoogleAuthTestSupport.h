#pragma once

// Shared pieces of the Google sign-in tests: a browser that follows the
// consent page straight to the loopback listener, and a fixture that wires
// GoogleAuth to a fake OAuth server, an in-memory keychain and a fake clock.

#include "Auth/AuthError.h"
#include "Auth/GoogleAuth.h"
#include "Auth/PKCE.h"
#include "RawHttpClient.h"
#include "Support/AppInfo.h"
#include "Support/HTTP.h"
#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeOAuthServer.h"
#include "testkit/MemorySecretStore.h"
#include "testkit/TempDir.h"
#include "Support/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace QuorvantaTest {

// Plays the user's browser: given the consent address it sends the redirect
// that the test chooses to the listener, from a thread of its own.
class ScriptedBrowser final : public BrowserOpener {
public:
    // The query of the redirect for a consent request; absent sends nothing.
    std::function<std::optional<QByteArray>(const QUrlQuery &consent)> redirect = [](const QUrlQuery &consent) {
        return std::optional<QByteArray>("state=" + consent.queryItemValue(QStringLiteral("state")).toUtf8() + "&code=code-1");
    };

    bool open(const QUrl &url) override
    {
        opened.append(url);
        const QUrlQuery consent(url);
        const auto query = redirect(consent);
        if (query) {
            const QUrl target(consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            exchanges.push_back(startExchange(static_cast<quint16>(target.port()), {get(target.path().toUtf8() + "?" + *query)}));
        }
        return true;
    }

    QList<QUrl> opened;
    std::vector<std::future<RawExchange>> exchanges;
};

class GoogleAuthFixture : public ::testing::Test {
protected:
    void SetUp() override { setBuildSecret(std::nullopt); }
    void TearDown() override
    {
        auth.reset();
        // Idle keep-alive connections would hold up the fake server's shutdown.
        HTTP::session().manager()->clearConnectionCache();
        AppInfo::overrideInfoForTesting(std::nullopt);
    }

    static void setBuildSecret(std::optional<QString> secret)
    {
        AppInfo::overrideInfoForTesting(QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.tarvel.quorvanta")},
                                                    {QStringLiteral("QVGoogleClientSecret"), secret.value_or(QString())}});
    }

    // The account with its stored credential read.
    GoogleAuth &makeAuth()
    {
        makeUnloadedAuth();
        await(auth->load());
        return *auth;
    }

    // The account before anything was read from the keyring.
    GoogleAuth &makeUnloadedAuth()
    {
        GoogleAuth::Options options;
        options.secrets = keychain;
        options.defaults = defaults;
        options.browser = browser;
        options.clock = clock;
        options.endpoints = oauth.endpoints();
        options.clientID = [this] { return clientID; };
        auth = std::make_unique<GoogleAuth>(options);
        return *auth;
    }

    static GoogleCredential credential(const QString &access, const QString &refresh, const QDateTime &expiresAt)
    {
        GoogleCredential c;
        c.accessToken = access;
        c.refreshToken = refresh;
        c.expiresAt = expiresAt;
        c.email = QStringLiteral("kim@example.com");
        c.scopes = GoogleAuth::scopes();
        return c;
    }

    // Signed in with a token that expires `secondsLeft` from now.
    GoogleAuth &signedIn(qint64 secondsLeft, std::optional<QString> idToken = std::nullopt)
    {
        auto c = credential(QStringLiteral("old-access"), QStringLiteral("refresh-1"), clock->now().addSecs(secondsLeft));
        c.idToken = idToken;
        keychain->put(GoogleAuth::credentialKey, c.toJSONBytes());
        return makeAuth();
    }

    std::optional<GoogleCredential> stored() const
    {
        if (!keychain->contains(GoogleAuth::credentialKey))
            return std::nullopt;
        return GoogleCredential::fromJSONBytes(keychain->value(GoogleAuth::credentialKey));
    }

    static AuthError::Kind authErrorOf(const std::function<void()> &fn)
    {
        try {
            fn();
        } catch (const AuthError &error) {
            return error.kind();
        } catch (const std::exception &error) {
            ADD_FAILURE() << "another error: " << error.what();
            return AuthError::Kind::notConfigured;
        }
        ADD_FAILURE() << "no error thrown";
        return AuthError::Kind::notConfigured;
    }

    FakeOAuthServer oauth;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    TempDir settingsFolder;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(settingsFolder.filePath("settings.ini"));
    std::shared_ptr<ScriptedBrowser> browser = std::make_shared<ScriptedBrowser>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::optional<QString> clientID = QStringLiteral("client-1.apps");
    std::unique_ptr<GoogleAuth> auth;
};

} // namespace QuorvantaTest
