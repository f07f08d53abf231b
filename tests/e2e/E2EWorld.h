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
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace QuorvantaTest {

// The outside world of the real executable: the fake servers of every
// outside service, a home folder of its own (in the build tree, so the
// executable can be linked into ~/.local and counts as installed; removed
// with the world), and the running app with its log. On a test desktop a
// recording browser lets headless Chromium complete the fake consent pages;
// on the user's desktop (the demo) links open in the user's own browser.
// Used by the end-to-end tests, the idle-cost benchmark and the demo.
class E2EWorld {
public:
    enum class Desktop {
        // A desktop of the test's own (tests/desktop/with-panel.sh): the app
        // runs in English on X11, and links go to the recording browser.
        test,
        // The user's session: the app keeps its language, display, scale and
        // runtime folder, and links open in the user's browser, started with
        // the user's own home and folders.
        user,
    };

    // app: the test build's executable; browserScript: tests/e2e/e2e-browser.sh.
    E2EWorld(QString app, QString browserScript, Desktop desktop = Desktop::test);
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

    // --- What the app finds at its start ---
    // The Google client id the app is built with. None: the app has no
    // built-in one, even when this build was configured with one, so only its
    // settings can give one.
    std::optional<QString> builtClientID = QStringLiteral("e2e-client.apps.googleusercontent.com");
    // An item of the app's keyring. Once one is put, the app keeps its
    // secrets in memory, starting with these items, and never touches the
    // desktop's keyring. Takes effect at the next start().
    void putSecret(const QString &key, const QByteArray &value);
    // The app starts signed in to Google (as `email`, every scope granted, a
    // token the fake servers take) and connected to the fake Slack workspace:
    // the credentials in the app's in-memory keyring, the workspace's name in
    // its settings.
    void signInAhead();
    // The app's settings file (INI).
    QString settingsPath() const;
    // The Qt platform the app runs on a test desktop; empty: Qt's own choice
    // (Wayland where the session has a compositor and Qt its plugin).
    QString platform = QStringLiteral("xcb");

    // --- The app ---
    // The IANA zone the app runs in: one where it is mid-morning now, so that
    // the day's meetings placed from now on stay within today.
    const QString &timeZone() const { return m_zone; }
    // Today's start in the app's zone.
    QDateTime todayStart() const;
    QString home() const { return m_home.path(); }
    // The executable the app runs as (a link to `app` in the home's bin folder).
    QString installedApp() const { return m_installed; }
    QString supportDirectory() const;
    QString logPath() const { return m_home.filePath(QStringLiteral("app.log")); }
    QString browserLog() const { return m_home.filePath(QStringLiteral("browser.log")); }
    QString logTail(int lines = 40) const;
    QStringList browserOpened() const;

    // More environment variables for the app (E2EAppMain's QV_E2E_*), from the next start().
    QMap<QString, QString> environment;
    void start();
    // SIGTERM, then waits for the exit; the exit code (-1 when it had to be killed).
    int terminate(std::chrono::milliseconds deadline = std::chrono::seconds(15));
    // The same with these signals, sent one right after another (a session
    // stop sends SIGTERM and SIGHUP at once; a terminal, SIGINT or SIGHUP).
    int end(const std::vector<int> &sent, std::chrono::milliseconds deadline = std::chrono::seconds(15));
    bool isRunning() const;
    qint64 pid() const;
    qint64 startedAtMs() const { return m_startedAtMs; }

    // --- Asking the app ---
    QString itemService() const;
    // A property of the tray item (org.kde.StatusNotifierItem); invalid when it does not answer.
    QVariant itemProperty(const QString &name) const;
    bool itemRegistered() const;
    // Whether the panel's watcher lists a tray item of the process `pid` (also
    // one this world did not start).
    static bool itemRegisteredFor(qint64 pid);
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
    // Waits for the background browsers that consent pages started to end.
    void waitForBrowsers() const;

private:
    void writeBrowser();
    QString writeKeyring() const;

    QString m_app;
    QString m_browserScript;
    Desktop m_desktop;
    QVariantMap m_secrets;
    QString m_zone;
    QTemporaryDir m_home;
    QString m_installed;
    std::unique_ptr<QProcess> m_process;
    qint64 m_startedAtMs = 0;
};

} // namespace QuorvantaTest
