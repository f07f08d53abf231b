#pragma once

#include "Distribution/AppMover.h"
#include "Distribution/UpdateEngine.h"
#include "Distribution/UpdateFeed.h"
#include "Distribution/UpdateTiming.h"
#include "Support/Async.h"
#include "Support/HTTP.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// Keeps the bundle up to date: starts the update engine once when the app
// runs as a bundle that need not be moved first, publishes a small status for the About
// pane, checks silently on request, retries a check that failed offline and
// holds back the install of a downloaded update until the user is free.
// Lives on the main thread. Its timers are sleeps on the injected clock, so
// tests move time by hand.
//
// Installed from the Debian package (under /usr) it never updates: the
// package manager does, and the status says so (`notInstalled`, reason
// "package") without any request being made.
class Updater : public QObject {
    Q_OBJECT
public:
    // What the About pane shows.
    struct Status {
        enum class Kind { available, ready, idle, checking, upToDate, failed, notInstalled };
        Kind kind = Kind::idle;
        // The update's display version, for `available` and `ready`.
        QString version;

        static Status available(QString version) { return {Kind::available, std::move(version)}; }
        static Status ready(QString version) { return {Kind::ready, std::move(version)}; }
        static Status of(Kind kind) { return {kind, {}}; }
        bool operator==(const Status &) const = default;
    };

    using RestartBlocker = std::function<std::optional<UpdateTiming::Blocker>()>;
    using InstallAction = std::function<void()>;

    // Retries of a background check that failed for lack of network.
    struct OfflineRetry {
        int attempts = 0; // retries started since the last success
        bool isPending = false; // a retry waits for the network or the timer
        bool operator==(const OfflineRetry &) const = default;
    };

    // What the "Check for Updates…" window shows.
    struct UserCheck {
        // doesNotUpdate: this copy has no updates of its own to check for
        // (the package manager's copy, or one that must be moved first).
        enum class Phase { none, checking, upToDate, available, installing, failed, doesNotUpdate };
        Phase phase = Phase::none;
        QString version; // available, installing
        QString notes; // available
        QString error; // failed: the reason; doesNotUpdate: where its updates come from. User-visible
        bool operator==(const UserCheck &) const = default;
    };

    // Settings keys of the user's choices.
    inline static const QString automaticallyChecksKey = QStringLiteral("updater.automaticallyChecks");
    inline static const QString automaticallyDownloadsKey = QStringLiteral("updater.automaticallyDownloads");
    // The build of an update that did not start here and was put back; never offered again.
    inline static const QString refusedBuildKey = QStringLiteral("updater.refusedBuild");

    static constexpr std::chrono::seconds probeDebounce{5};
    static constexpr std::chrono::seconds retryDelay{120};
    static constexpr std::chrono::seconds installPollInterval{60};
    static constexpr int maxOfflineRetries = 3;
    static constexpr std::chrono::seconds firstScheduledCheck{60};
    static constexpr std::chrono::hours scheduledCheckInterval{24};

    // What the Updater reads of its surroundings; the running app's by default.
    struct Dependencies {
        std::shared_ptr<Async::Clock> clock;
        UserDefaults *defaults = nullptr;
        // The running program's path.
        std::function<QString()> executable;
        std::function<AppMover::Location(const QString &bundle)> locate;
        std::function<bool()> runningTests;
        // The running build's number; a build without one (0) never updates itself.
        std::function<qint64()> build;
        // A build configuration value (AppInfo::infoValue).
        std::function<std::optional<QString>(const QString &key)> info;
        std::function<std::shared_ptr<UpdateEngine>(UpdateEngine::Config)> makeEngine;
        AppMover::Relaunch relaunch;
        // Where an old bundle kept for going back goes once the new one has started.
        AppMover::Discard discard;
        HTTP::Clocks clocks;
        // Background checks after start and then daily, while automatic checks are on.
        bool scheduledChecks = true;

        static Dependencies system();
    };

    static Updater &shared();

    const Status &status() const { return m_status; }

    // Whether the engine was started (only in an installed bundle).
    bool hasController() const { return m_started; }
    void start();
    // A silent check, debounced; the answer arrives as a new status.
    void probe();
    // The user's "Check for Updates…": a check with our own small window.
    void checkForUpdates();
    // Runs a retry of a check that failed offline, when one is pending.
    void retryOffline(const QString &trigger);

    const OfflineRetry &offlineRetry() const { return m_retry; }
    // A check, download or install is under way.
    bool isActive() const { return m_checks > 0 || m_preparing; }
    // Why the status is notInstalled: "package", "disk_image" or "translocated".
    const QString &notInstalledReason() const { return m_notInstalledReason; }

    const UserCheck &userCheck() const { return m_userCheck; }
    // The window's "Install and Relaunch": the waiting install now, or the
    // download of the update found and then its install.
    void installFromUserCheck();
    // The window's "Later", or the window closed.
    void dismissUserCheck();

    // The install of a downloaded update, kept until it runs.
    const InstallAction &pendingInstall() const { return m_pendingInstall; }
    // Stops the deferred-install poll and drops the pending install.
    void finishPending();

    void setRestartBlocker(RestartBlocker blocker) { m_restartBlocker = std::move(blocker); }

    // The user's "download and install automatically" choice, kept in the settings.
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool automatic);
    // Background checks after start and once a day (on unless the user turned them off).
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool automatic);

    // What the engine reports, on the main thread.
    void updateFound(const QString &version);
    void updateReady(const QString &version, InstallAction install);
    void noUpdateFound();
    // A check or download failed (cancellations are ignored).
    void checkFailed(std::exception_ptr error);

signals:
    void statusChanged();
    void userCheckChanged();

protected:
    explicit Updater(QObject *parent = nullptr);
    explicit Updater(Dependencies dependencies, QObject *parent = nullptr);
    void setStatus(Status status);

    // Takes the engine as the controller, logs the start and arms the scheduled checks.
    void startEngine(std::shared_ptr<UpdateEngine> engine);

    enum class CheckKind { background, probe, user };
    void runCheck(CheckKind kind);
    void failedOffline(bool offline);
    void scheduleSafeInstall();
    void pollInstall();
    void setUserCheck(UserCheck check);
    void markStarted();
    void notInstalled(const QString &reason);
    // The bundle at the install path has started: an update that did not
    // start and was put back is noted, and what earlier updates left beside
    // the bundle (the old bundle kept for going back) goes.
    void startedIn(const QString &bundle);
    InstallAction makeInstall(UpdateFeed::Item item);
    // Lets a test see the once-per-process "updater.not_installed" entry again.
    static void forgetNotInstalledLogForTesting();

    static QCoro::Task<void> checkIn(QPointer<Updater> self, std::shared_ptr<UpdateEngine> engine, CheckKind kind);
    static QCoro::Task<void> prepareIn(QPointer<Updater> self, std::shared_ptr<UpdateEngine> engine,
                                       UpdateFeed::Item item, bool installNow);
    static QCoro::Task<void> retryTimerIn(QPointer<Updater> self, std::shared_ptr<Async::Clock> clock,
                                          Async::CancelToken token);
    static QCoro::Task<void> installPollIn(QPointer<Updater> self, std::shared_ptr<Async::Clock> clock,
                                           Async::CancelToken token);
    static QCoro::Task<void> scheduleIn(QPointer<Updater> self, std::shared_ptr<Async::Clock> clock,
                                        Async::CancelToken token);

    Dependencies m_deps;
    std::shared_ptr<UpdateEngine> m_engine;
    OfflineRetry m_retry;
    std::optional<Async::CancelToken> m_retryTimer;
    std::optional<Async::CancelToken> m_installTimer;
    std::optional<UpdateTiming::Blocker> m_lastLoggedBlocker;
    bool m_loggedWaiting = false;
    std::optional<QDateTime> m_lastProbe;
    std::optional<HTTP::ClockReading> m_lastStarted;
    std::optional<UpdateFeed::Item> m_found;
    int m_checks = 0; // checks running
    bool m_preparing = false; // a download and staging running
    bool m_userWaiting = false;
    UserCheck m_userCheck;
    QString m_notInstalledReason;
    Async::CancelToken m_lifetime;

    Status m_status;
    bool m_started = false;
    InstallAction m_pendingInstall;
    RestartBlocker m_restartBlocker = [] { return std::optional<UpdateTiming::Blocker>(); };

public:
    ~Updater() override;
};
