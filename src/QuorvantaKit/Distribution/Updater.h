#pragma once

#include "Distribution/UpdateTiming.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Keeps the installed bundle up to date: starts the update engine once when
// the app runs as an installed bundle, publishes a small status for the About
// pane, checks silently on request, retries a check that failed offline and
// holds back the install of a downloaded update until the user is free.
// Lives on the main thread.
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

    // The install of a downloaded update, kept until it runs.
    const InstallAction &pendingInstall() const { return m_pendingInstall; }
    // Stops the deferred-install poll and drops the pending install.
    void finishPending();

    void setRestartBlocker(RestartBlocker blocker) { m_restartBlocker = std::move(blocker); }

    // The user's "download and install automatically" choice, kept in the settings.
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool automatic);

    // What the engine reports, on the main thread.
    void updateFound(const QString &version);
    void updateReady(const QString &version, InstallAction install);
    void noUpdateFound();

signals:
    void statusChanged();

protected:
    explicit Updater(QObject *parent = nullptr);
    void setStatus(Status status);

    Status m_status;
    bool m_started = false;
    InstallAction m_pendingInstall;
    RestartBlocker m_restartBlocker = [] { return std::optional<UpdateTiming::Blocker>(); };
};
