/*
 * Forwards the account calls to a GoogleAuth object: the one given to over(), or the shared one
 * when system() passes null. The adapter holds no account state of its own, so two adapters over
 * the same GoogleAuth give the same answers.
 */
#include "App/GoogleAccountSource.h"

#include "Auth/GoogleAuth.h"

GoogleAccountSource::~GoogleAccountSource() = default;

namespace {

class GoogleAuthAccount final : public GoogleAccountSource {
public:
    explicit GoogleAuthAccount(GoogleAuth *auth) : m_auth(auth) {}

    QCoro::Task<void> load() override { return auth().load(); }
    bool isSignedIn() const override { return auth().isSignedIn(); }
    std::optional<QString> email() const override { return auth().currentEmail(); }
    QSet<QString> scopes() const override { return auth().grantedScopes(); }
    QCoro::Task<GoogleCredential> signIn() override { return auth().signIn(); }
    void cancelSignIn() override { auth().cancelSignIn(); }
    QCoro::Task<void> signOut() override { return signOutIn(&auth()); }

private:
    // A null pointer stands for GoogleAuth::shared(), made on first use.
    GoogleAuth &auth() const { return m_auth ? *m_auth : GoogleAuth::shared(); }

    // Static, with the account as a parameter, so the coroutine frame carries the GoogleAuth
    // pointer itself and does not reach through this adapter, which may be gone while the sign-out
    // is suspended.
    static QCoro::Task<void> signOutIn(GoogleAuth *auth)
    {
        // False means the keyring refused the delete; the account retries it itself.
        auto signingOut = auth->signOut();
        co_await std::move(signingOut);
    }

    GoogleAuth *m_auth;
};

} // namespace

std::shared_ptr<GoogleAccountSource> GoogleAccountSource::system()
{
    return std::make_shared<GoogleAuthAccount>(nullptr);
}

std::shared_ptr<GoogleAccountSource> GoogleAccountSource::over(GoogleAuth &auth)
{
    return std::make_shared<GoogleAuthAccount>(&auth);
}
