#pragma once

// Fakes of the subsystems the application model reaches through small
// interfaces: they record what the model asked and answer as the test sets.

#include "App/AISessions.h"
#include "App/AlertCoordinating.h"
#include "App/AppLocating.h"
#include "App/ErrorReportingUser.h"
#include "App/GoogleAccountSource.h"
#include "App/LoginItemDefaulting.h"
#include "App/SlackConnecting.h"
#include "App/UpdateRetrying.h"
#include "Auth/AuthError.h"
#include "Support/Async.h"
#include "Support/Error.h"

#include <QStringList>

#include <exception>

#include <optional>
#include <vector>

namespace QuorvantaTest {

class FakeAlertCoordinator final : public AlertCoordinating {
public:
    void setPrepText(PrepText hook) override { prepText = std::move(hook); }
    void setOpenNote(OpenNote hook) override { openNote = std::move(hook); }
    void setUp() override
    {
        ++setUpCalls;
        hooksSetAtSetUp = prepText && openNote;
    }
    void check(const std::vector<Meeting> &meetings, const QDateTime &now) override
    {
        ++checks;
        lastChecked = meetings;
        lastCheckedAt = now;
    }
    // When the test says the next check is due (none: never).
    std::optional<QDateTime> nextCheck(const std::vector<Meeting> &, const QDateTime &) const override { return nextDue; }
    void setScheduleChanged(std::function<void()> hook) override { scheduleChanged = std::move(hook); }
    void reset() override
    {
        ++resets;
        if (onReset)
            onReset();
    }
    void postBriefNotification(const DailyBrief &brief) override { briefNotifications.push_back(brief); }
    void postNotice(const QString &title, const QString &body) override { notices.push_back({title, body}); }
    void test() override { ++tests; }

    PrepText prepText;
    OpenNote openNote;
    int setUpCalls = 0;
    bool hooksSetAtSetUp = false;
    int checks = 0;
    std::vector<Meeting> lastChecked;
    QDateTime lastCheckedAt;
    std::optional<QDateTime> nextDue;
    std::function<void()> scheduleChanged;
    int resets = 0;
    // Run at each reset, in the middle of an account wipe.
    std::function<void()> onReset;
    std::vector<DailyBrief> briefNotifications;
    std::vector<std::pair<QString, QString>> notices;
    int tests = 0;
};

class FakeSlack final : public SlackConnecting {
public:
    void setTokenInvalidHandler(TokenInvalid handler) override
    {
        ++handlersSet;
        this->handler = std::move(handler);
    }
    void reportTokenInvalid(std::optional<QString> code, QString tokenRef = {})
    {
        if (handler)
            handler(std::move(code), std::move(tokenRef));
    }

    // Answers every sign-in with `signInToken`, else fails as unconfigured.
    QCoro::Task<QString> signIn() override
    {
        ++signIns;
        const std::optional<QString> token = signInToken;
        if (!token)
            throw AuthError::notConfigured(QStringLiteral("Slack sign-in is not configured."));
        co_return *token;
    }
    void cancelSignIn() override { ++cancels; }
    SlackService service(const QString &token) const override { return SlackService(token, baseURL); }

    TokenInvalid handler;
    int handlersSet = 0;
    std::optional<QString> signInToken;
    int signIns = 0;
    int cancels = 0;
    // Where the Web API clients it makes send their calls (nothing listens by default).
    QString baseURL = QStringLiteral("http://127.0.0.1:9");
};

class FakeAISessions final : public AISessions {
public:
    bool hasClient() const override { return client; }
    void setSignedIn(const std::optional<QString> &email) override { signedIn.push_back(email); }

    bool client = false;
    std::vector<std::optional<QString>> signedIn;
};

class FakeErrorReporting final : public ErrorReportingUser {
public:
    void setUser(const std::optional<QString> &email) override { users.push_back(email); }
    std::vector<std::optional<QString>> users;
};

class FakeUpdater final : public UpdateRetrying {
public:
    void retryOffline(const QString &trigger) override { triggers.append(trigger); }
    QStringList triggers;
};

// The desktop's refusal of a login-item change, with the text it gives.
class LoginItemRefusal final : public ErrorBase<LoginItemRefusal> {
public:
    explicit LoginItemRefusal(QString text = QStringLiteral("The autostart folder is not writable.")) : m_text(std::move(text)) {}
    QString typeName() const override { return QStringLiteral("QuorvantaTest.LoginItemRefusal"); }
    QString description() const override { return m_text; }

private:
    QString m_text;
};

class FakeLoginItem final : public LoginItemDefaulting {
public:
    void applyDefaultOnce() override { ++applied; }
    bool isEnabled() const override { return enabled; }
    // Every change asked for is recorded; while `refuse` is set it throws and changes nothing.
    void setEnabled(bool on) override
    {
        changes.push_back(on);
        if (refuse)
            throw LoginItemRefusal(*refuse);
        enabled = on;
    }

    int applied = 0;
    bool enabled = false;
    std::vector<bool> changes;
    std::optional<QString> refuse;
};

class FakeAppLocation final : public AppLocating {
public:
    bool isApplication() const override { return application; }
    Location location() const override { return where; }

    bool application = false;
    Location where = Location::elsewhere;
};

// The stored credential, and a browser sign-in that answers at once with the
// next scripted outcome, or, while `hold` is set, waits for release() or
// cancelSignIn().
class FakeGoogleAccount final : public GoogleAccountSource {
public:
    QCoro::Task<void> load() override
    {
        ++loads;
        co_return;
    }
    ~FakeGoogleAccount() override
    {
        // A sign-in still waiting ends as cancelled.
        m_pending->cancelled = true;
        m_pending->gate.cancel();
    }

    bool isSignedIn() const override { return signedIn; }
    std::optional<QString> email() const override { return signedIn ? address : std::nullopt; }
    QSet<QString> scopes() const override { return signedIn ? granted : QSet<QString>(); }

    QCoro::Task<GoogleCredential> signIn() override
    {
        ++signIns;
        m_pending = std::make_shared<Pending>();
        if (!hold) {
            m_pending->credential = nextCredential;
            m_pending->error = nextError;
            m_pending->gate.cancel();
        }
        return run(m_pending, this);
    }
    void cancelSignIn() override
    {
        ++cancels;
        m_pending->cancelled = true;
        m_pending->gate.cancel();
    }
    QCoro::Task<void> signOut() override
    {
        ++signOuts;
        signedIn = false;
        address.reset();
        granted.clear();
        co_return;
    }

    // Ends a held sign-in with the scripted outcome.
    void release()
    {
        m_pending->credential = nextCredential;
        m_pending->error = nextError;
        m_pending->gate.cancel();
    }

    // A credential of the address with the scopes.
    static GoogleCredential credential(std::optional<QString> email, QStringList scopes = {})
    {
        GoogleCredential c;
        c.accessToken = QStringLiteral("access");
        c.refreshToken = QStringLiteral("refresh");
        c.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        c.email = std::move(email);
        c.scopes = std::move(scopes);
        return c;
    }

    bool signedIn = false;
    int loads = 0;
    std::optional<QString> address;
    QSet<QString> granted;

    bool hold = false;
    GoogleCredential nextCredential = credential(QStringLiteral("me@quorvanta.test"));
    std::exception_ptr nextError;
    int signIns = 0;
    int cancels = 0;
    int signOuts = 0;

private:
    struct Pending {
        Async::CancelToken gate;
        bool cancelled = false;
        std::optional<GoogleCredential> credential;
        std::exception_ptr error;
    };

    static QCoro::Task<GoogleCredential> run(std::shared_ptr<Pending> pending, FakeGoogleAccount *account)
    {
        if (!pending->gate.isCancelled()) {
            try {
                co_await Async::sleep(std::chrono::hours(1), pending->gate);
            } catch (const CancellationError &) {
            }
        }
        if (pending->cancelled)
            throw AuthError::cancelled();
        if (pending->error)
            std::rethrow_exception(pending->error);
        // Signed in as the credential says, as the real account keeps it.
        account->signedIn = true;
        account->address = pending->credential->email;
        account->granted = QSet<QString>(pending->credential->scopes.begin(), pending->credential->scopes.end());
        co_return *pending->credential;
    }

    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};

} // namespace QuorvantaTest
