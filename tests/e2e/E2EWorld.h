#pragma once

#include "testkit/FakeAIServer.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/FakeNominatimServer.h"
#include "testkit/FakeOAuthServer.h"
#include "testkit/FakeReportServer.h"
#include "testkit/FakeSlackRelay.h"
#include "testkit/FakeSlackServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace QuorvantaTest {

// The outside world of the real executable on a test desktop: the fake
// servers of every outside service, a home folder of its own (in the build
// tree, so the executable can be linked into ~/.local and counts as
// installed), a recording browser that lets headless Chromium complete the
// fake consent pages, and the running app with its log. Used by the
// end-to-end walk and by the idle-cost benchmark.
class E2EWorld {
public:
    // app: the test build's executable; browserScript: tests/e2e/e2e-browser.sh.
    E2EWorld(QString app, QString browserScript);
    ~E2EWorld();

    // --- The fake servers ---
    FakeOAuthServer oauth;
    FakeGoogleServer google;
    FakeAIServer ai;
    FakeSlackServer slack;
    FakeSlackRelay slackRelay;
    FakeNominatimServer geocoding;
    FakeReportServer reports;

    static inline const QString email = QStringLiteral("me@quorvanta.test");
    static inline const QString calendarID = QStringLiteral("me@quorvanta.test");

    // A calendar event as the Calendar API gives it, with the user and one
    // colleague, starting at `start` (UTC) for `minutes`.
    static QJsonObject event(const QString &id, const QString &title, const QDateTime &start, int minutes,
                             const std::optional<QString> &joinLink = std::nullopt);
    // Replaces the events of the user's calendar.
    void setEvents(const QJsonArray &events);

    // --- The app ---
    // The IANA zone the app runs in: one where it is mid-morning now, so that
    // the day's meetings placed from now on stay within today.
    const QString &timeZone() const { return m_zone; }
    // Today's start in the app's zone.
    QDateTime todayStart() const;
    QString home() const { return m_home.path(); }
    QString supportDirectory() const;
    QString logPath() const { return m_home.filePath(QStringLiteral("app.log")); }
    QString browserLog() const { return m_home.filePath(QStringLiteral("browser.log")); }
    QString logTail(int lines = 40) const;
    QStringList browserOpened() const;

    void start();
    // SIGTERM, then waits for the exit; the exit code (-1 when it had to be killed).
    int terminate(std::chrono::milliseconds deadline = std::chrono::seconds(15));
    bool isRunning() const;
    qint64 pid() const;
    qint64 startedAtMs() const { return m_startedAtMs; }

    // --- Asking the app ---
    QString itemService() const;
    // A property of the tray item (org.kde.StatusNotifierItem); invalid when it does not answer.
    QVariant itemProperty(const QString &name) const;
    bool itemRegistered() const;
    // Clicks the tray item as the panel does (Activate at the panel's fixed hint).
    void activateItem() const;
    // Clicks a row of the tray menu.
    void clickMenuRow(int id) const;
    // Calls the app's test probe; the reply's first value (invalid on an error).
    QVariant probe(const QString &method, const QVariantList &arguments = {}) const;
    QJsonObject probeJSON(const QString &method, const QVariantList &arguments = {}) const;

    // Polls `condition` on a short interval until it holds or the deadline
    // passes, running the event loop meanwhile; whether it held.
    static bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline);

private:
    QString m_app;
    QString m_browserScript;
    QString m_zone;
    QTemporaryDir m_home;
    QString m_installed;
    std::unique_ptr<QProcess> m_process;
    qint64 m_startedAtMs = 0;
};

} // namespace QuorvantaTest
