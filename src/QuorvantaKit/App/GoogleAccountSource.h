#pragma once

#include "Auth/GoogleCredential.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class GoogleAuth;

// The one Google account as the application model uses it: the stored
// credential it reads at start-up, and the browser sign-in, its cancellation
// and the sign-out.
class GoogleAccountSource {
public:
    virtual ~GoogleAccountSource();

    // Reads the stored credential (off the main thread); the queries below
    // answer "signed out" until it has ended.
    virtual QCoro::Task<void> load() = 0;
    virtual bool isSignedIn() const = 0;
    virtual std::optional<QString> email() const = 0;
    virtual QSet<QString> scopes() const = 0;

    // Runs the browser sign-in and gives the new credential (kept and stored
    // by the account). Throws AuthError (cancelled after cancelSignIn()) or the
    // error of the token exchange.
    virtual QCoro::Task<GoogleCredential> signIn() = 0;
    // Gives up a sign-in that waits for the browser.
    virtual void cancelSignIn() = 0;
    // Forgets the credential, deletes it from the keyring and revokes it; never fails.
    virtual QCoro::Task<void> signOut() = 0;

    // The one Google account of the app (GoogleAuth::shared()).
    static std::shared_ptr<GoogleAccountSource> system();
    // The account held by `auth`, which must outlive the result.
    static std::shared_ptr<GoogleAccountSource> over(GoogleAuth &auth);
};
