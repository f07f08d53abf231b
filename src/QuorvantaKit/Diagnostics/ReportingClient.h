#pragma once

#include "Diagnostics/Breadcrumb.h"
#include "Diagnostics/HangWatchdog.h"
#include "Diagnostics/ReportEndpoint.h"
#include "Diagnostics/ReportEvent.h"
#include "Diagnostics/ReportSpool.h"
#include "Support/Async.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace HTTP {
class Session;
}

// Our own small crash and error reporting package. It keeps scope tags, a
// user and a ring of breadcrumbs; captures events and user feedback into a
// spool folder; uploads the spool as JSON to the configured endpoint, removing
// each report once accepted and retrying with back-off; and watches the main
// thread for hangs. It sends nothing without an endpoint and nothing after close().
//
// Made and used on the main thread; breadcrumbs, events and feedback may be
// added from any thread (the log's writer thread feeds them).
class ReportingClient : public QObject {
    Q_OBJECT
public:
    struct Attachment {
        QString filename;
        QString contentType;
        QByteArray data;
        bool operator==(const Attachment &) const = default;
    };

    // Where a feedback item was written: the app's own form, or a form of the package.
    inline static const QString feedbackSourceCustom = QStringLiteral("custom");

    struct UserFeedback {
        QString message;
        std::optional<QString> associatedEventID;
        // Sent as a list only when it holds something.
        QList<Attachment> attachments;
        std::optional<QString> name;
        std::optional<QString> email;
        QString source = feedbackSourceCustom;
        bool operator==(const UserFeedback &) const = default;
    };

    struct Options {
        std::optional<ReportEndpoint> endpoint;
        QString release;
        QString dist;
        QString environment = QStringLiteral("production");
        // The package itself never adds personal or network data; these stay off.
        bool sendDefaultPersonalData = false;
        bool networkBreadcrumbs = false;
        bool networkTracking = false;
        bool captureFailedRequests = false;
        double tracesSampleRate = 0.0;
        bool appHangTracking = true;
        double appHangThresholdSeconds = 3.0;
        bool attachStacktrace = true;
        int maxBreadcrumbs = 60;
        std::function<Breadcrumb(Breadcrumb)> beforeBreadcrumb;
        std::function<ReportEvent(ReportEvent)> beforeSend;
        std::function<UserFeedback(UserFeedback)> beforeSendFeedback;
        QString spoolDirectory;
        int maxSpoolFiles = 100;
        qint64 maxSpoolBytes = 5 * 1024 * 1024;
    };

    explicit ReportingClient(Options options, std::shared_ptr<Async::Clock> clock = Async::Clock::system(),
                             QObject *parent = nullptr);
    ~ReportingClient() override;

    // Starts the hang watchdog and sends the reports earlier runs left behind.
    void start();

    void setTag(const QString &key, const QString &value);
    void removeTag(const QString &key);
    QMap<QString, QString> tags() const;
    // Named context entries of the scope, sent with feedback items.
    void setContext(const QString &key, const QVariantMap &value);
    void removeContext(const QString &key);
    QVariantMap contexts() const;
    void setUser(std::optional<ReportEvent::User> user);
    std::optional<ReportEvent::User> user() const;

    void addBreadcrumb(Breadcrumb breadcrumb);
    QList<Breadcrumb> breadcrumbs() const;

    // Completes the event (id, time, release, scope, breadcrumbs, stack), runs
    // the before-send hook and stores it; its id once it is in the spool.
    std::optional<QString> capture(ReportEvent event);
    // Stores a feedback item with the scope's tags and contexts as they are now;
    // its file name in the spool, absent when it could not be stored.
    std::optional<QString> captureFeedback(UserFeedback feedback);

    // An event identifier as the client writes it (32 lower-case hex digits),
    // from that form or a UUID in any case, with or without braces and hyphens;
    // absent for anything else.
    static std::optional<QString> parseEventID(const QString &text);

    // Main thread: sends what the spool holds now, waiting at most the timeout
    // (spinning the event loop); true when the spool is empty afterwards.
    bool flush(std::chrono::milliseconds timeout);
    // One upload pass, for callers that can await; true when every report was accepted.
    QCoro::Task<bool> upload();

    // Stops for good: no more events, no uploads; reports not yet sent are dropped.
    void close();
    bool isClosed() const { return m_closed.load(); }

    void pauseAppHangTracking();
    void resumeAppHangTracking();

    const Options &options() const { return m_options; }
    ReportSpool &spool() { return *m_spool; }
    // Consecutive failed upload passes, and whether a retry waits.
    int failures() const { return m_failures; }
    bool retryScheduled() const { return m_retryScheduled; }
    // The wait before the next retry after the given number of failed passes: 30 s doubling, at most an hour.
    static std::chrono::milliseconds backoff(int failures);

signals:
    void uploadFinished(bool delivered);
    // One stored report left the spool: accepted by the endpoint, or refused for good.
    void reportSettled(const QString &name, bool accepted);

private:
    void requestUpload();
    void runPass();
    void passEnded(bool delivered);
    void scheduleRetry();
    void retryNow();
    // Writes a report to the spool and asks for an upload; its file name, empty when not stored.
    QString storeAndQueue(const QByteArray &json);

    Options m_options;
    std::shared_ptr<Async::Clock> m_clock;
    std::shared_ptr<ReportSpool> m_spool;
    std::shared_ptr<HTTP::Session> m_session;
    Async::CancelToken m_token;
    Async::CancelToken m_retryToken;
    std::unique_ptr<HangWatchdog> m_watchdog;

    mutable std::mutex m_lock; // guards the scope below
    QMap<QString, QString> m_tags;
    QVariantMap m_contexts;
    std::optional<ReportEvent::User> m_user;
    std::deque<Breadcrumb> m_breadcrumbs;

    std::atomic<bool> m_closed{false};
    // Main thread only.
    bool m_uploading = false;
    bool m_again = false;
    bool m_retryScheduled = false;
    int m_failures = 0;
};
