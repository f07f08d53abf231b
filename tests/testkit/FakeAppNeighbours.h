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

#include <QStringList>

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
    void reset() override { ++resets; }
    void postBriefNotification(const DailyBrief &brief) override { briefNotifications.push_back(brief); }

    PrepText prepText;
    OpenNote openNote;
    int setUpCalls = 0;
    bool hooksSetAtSetUp = false;
    int checks = 0;
    std::vector<Meeting> lastChecked;
    QDateTime lastCheckedAt;
    int resets = 0;
    std::vector<DailyBrief> briefNotifications;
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

    TokenInvalid handler;
    int handlersSet = 0;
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

class FakeLoginItem final : public LoginItemDefaulting {
public:
    void applyDefaultOnce() override { ++applied; }
    int applied = 0;
};

class FakeAppLocation final : public AppLocating {
public:
    bool isApplication() const override { return application; }
    Location location() const override { return where; }

    bool application = false;
    Location where = Location::elsewhere;
};

class FakeGoogleAccount final : public GoogleAccountSource {
public:
    QCoro::Task<void> load() override
    {
        ++loads;
        co_return;
    }
    bool isSignedIn() const override { return signedIn; }
    std::optional<QString> email() const override { return signedIn ? address : std::nullopt; }
    QSet<QString> scopes() const override { return signedIn ? granted : QSet<QString>(); }

    bool signedIn = false;
    int loads = 0;
    std::optional<QString> address;
    QSet<QString> granted;
};

} // namespace QuorvantaTest
