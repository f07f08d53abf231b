#include "E2EWorld.h"

#include "Support/AppInfo.h"

#include "E2EProbe.h"

#include "App/AppModel.h"
#include "Auth/GoogleAuth.h"
#include "Auth/GoogleCredential.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace QuorvantaTest {

namespace {

// An "Etc/GMT±N" zone where the local time is closest to 10:00.
QString morningZone()
{
    const int hour = QDateTime::currentDateTimeUtc().time().hour();
    // Aims the zone's clock at hour 10: at 03:20 UTC the offset is 7 and the local time 10:20.
    // Minutes are ignored, so the local time lies between 10:00 and 10:59.
    int offset = 10 - hour; // local = UTC + offset
    if (offset > 14)
        offset -= 24;
    // Only 23 UTC gets here: 10 - 23 = -13, beyond the last zone on that side. Adding 24 gives 11,
    // which shows the same clock time one calendar day later.
    if (offset < -12)
        offset += 24;
    // The Etc zones count the other way round.
    if (offset == 0)
        return QStringLiteral("Etc/GMT");
    // An offset of 7 gives "Etc/GMT-7", which is seven hours ahead of UTC; an offset of -5 gives
    // "Etc/GMT+5". The negation keeps a second minus sign out of the name.
    return offset > 0 ? QStringLiteral("Etc/GMT-%1").arg(offset) : QStringLiteral("Etc/GMT+%1").arg(-offset);
}

// The Z in the pattern is plain text and converts nothing, so toUTC() has to come first; otherwise
// a local time would be labelled as UTC.
QString rfc3339(const QDateTime &time) { return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")); }

// The Google ID token of every grant: the AI server takes it for a session.
QString idToken()
{
    // The expiry counts seconds since 1970 and falls at the start of 2100, so the token stays
    // valid through a run. The cast picks QJsonValue's 64-bit integer constructor; the bare
    // literal is too large for an int.
    return FakeOAuthServer::jwt({{QStringLiteral("email"), E2EWorld::email}, {QStringLiteral("exp"), qint64(4102444800)}});
}

// A text as one word of a POSIX shell.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote in the text closes the word, adds
    // an escaped quote and opens the word again: it's becomes 'it'\''s'. An empty text becomes '',
    // which still counts as a word.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    // Creates the missing parent folders, so callers can name a path deep inside a fresh home.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    // Closed before the permissions change, so that the content has left QFile's buffer by the
    // time a script can be run.
    file.close();
    // Adds the owner's execute bit to the permissions the file already has, rather than replacing
    // them.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// The XXXXXX in the folder name is replaced with random characters by QTemporaryDir, so worlds
// running at the same time do not share a home. The zone is fixed here once and stays the same
// over restarts, even when a run passes into another hour.
E2EWorld::E2EWorld(QString app, QString browserScript, Desktop desktop)
    : m_app(std::move(app)), m_browserScript(std::move(browserScript)), m_desktop(desktop), m_zone(morningZone()),
      m_home(desktop == Desktop::test ? QStringLiteral(QV_E2E_SCRATCH_DIR "/e2e-home-XXXXXX")
                                      : QStringLiteral(QV_E2E_SCRATCH_DIR "/demo-home-XXXXXX"))
{
    // Google: a consent page that sends the browser back to the loopback
    // listener; tokens with an ID token for the AI session; the account's mail.
    oauth.http.on(QStringLiteral("POST"), QStringLiteral("/token"),
                  FakeHttpServer::Response::json(FakeOAuthServer::tokenAnswer(
                      QStringLiteral("e2e-access"), QStringLiteral("e2e-refresh"), 3599, GoogleAuth::scopes().join(u' '), idToken())));
    // Gives the same address as the ID token and the credential of signInAhead(), so that both
    // ways of signing in lead to one account.
    oauth.http.on(QStringLiteral("GET"), QStringLiteral("/v1/userinfo"),
                  FakeHttpServer::Response::json(QStringLiteral(R"({"email":"%1","sub":"1"})").arg(email).toUtf8()));
    // Slack: a token that may post to channels, one channel to share into.
    FakeSlackServer::Response identity = FakeSlackServer::ok({{QStringLiteral("team"), QStringLiteral("Acme")},
                                                              {QStringLiteral("user"), QStringLiteral("me")},
                                                              {QStringLiteral("user_id"), QStringLiteral("U0ME")}});
    // Slack reports a token's granted scopes in this response header and not in the JSON body,
    // which is why the answer needs more than ok() builds.
    identity.headers.append(QPair<QByteArray, QByteArray>("X-OAuth-Scopes", "chat:write,channels:read,groups:read,users:read,users:read.email,im:write,mpim:write"));
    slack.on(QStringLiteral("auth.test"), identity);
    slack.setChannels(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("C0GENERAL")},
                                             {QStringLiteral("name"), QStringLiteral("general")},
                                             {QStringLiteral("is_private"), false}}});
    slack.on(QStringLiteral("chat.postMessage"), FakeSlackServer::ok({{QStringLiteral("channel"), QStringLiteral("C0GENERAL")},
                                                                      {QStringLiteral("ts"), QStringLiteral("1700000000.000100")}}));
    // The workspace's search finds nothing (prep notes search it).
    slack.on(QStringLiteral("search.messages"),
             FakeSlackServer::ok({{QStringLiteral("messages"), QJsonObject{{QStringLiteral("matches"), QJsonArray()}}}}));
    slack.on(QStringLiteral("chat.getPermalink"),
             FakeSlackServer::ok({{QStringLiteral("permalink"), QStringLiteral("https://acme.slack.com/archives/C0GENERAL/p1")}}));
    // The account's one calendar is the primary one, and its id is the account's address.
    // setEvents() files events under this id.
    google.setCalendarList(QJsonArray{QJsonObject{{QStringLiteral("id"), calendarID},
                                                  {QStringLiteral("summary"), calendarID},
                                                  {QStringLiteral("primary"), true},
                                                  {QStringLiteral("selected"), true},
                                                  {QStringLiteral("accessRole"), QStringLiteral("owner")}}});

    // The app's home: linked into a bundle (a folder with the marker) in
    // ~/.local/opt so the app counts as installed (an installed app sends
    // desktop notifications).
    const QString bin = m_home.filePath(QStringLiteral(".local/opt/quorvanta/bin"));
    QDir().mkpath(bin);
    // The marker goes beside the bin folder, not in it: quorvanta/quorvanta.bundle next to
    // quorvanta/bin/quorvanta.
    writeFile(m_home.filePath(QStringLiteral(".local/opt/quorvanta/quorvanta.bundle")), "bundle\n");
    m_installed = bin + QStringLiteral("/quorvanta");
    // A hard link costs no copying and, unlike a symbolic link, makes the running process see its
    // path inside this home. It cannot cross file systems, so a failed link falls back to a copy.
    if (::link(QFile::encodeName(m_app).constData(), QFile::encodeName(m_installed).constData()) != 0)
        QFile::copy(m_app, m_installed);

    writeBrowser();
    QDir().mkpath(m_home.filePath(QStringLiteral("runtime")));
    // The XDG base directory specification wants the runtime folder open to its owner alone (mode
    // 0700). start() hands this folder to the app on a test desktop only.
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Puts an xdg-open of our own in the home's bin folder, which start() places first in the app's
// PATH. What it runs depends on the desktop: the session's real opener for the user, the recording
// script for a test.
void E2EWorld::writeBrowser()
{
    const QString opener = m_home.filePath(QStringLiteral("bin/xdg-open"));
    if (m_desktop == Desktop::user) {
        // The desktop's opener runs xdg-open, found first in the app's own bin
        // folder: it opens the link as the user's session would, with the
        // user's own home and folders (a browser started with the app's
        // temporary home would start from an empty profile).
        QString script = QStringLiteral("#!/bin/sh\n");
        // These are the variables that start() replaces for the app on either desktop; one that
        // start() newly replaces there has to be added here too, or the user's browser inherits
        // the app's value. The values are read from this process when the world is built.
        for (const char *name : {"HOME", "PATH", "TZ", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            const QString variable = QString::fromLatin1(name);
            // A variable that is unset here is unset in the script, since an empty value could
            // mean something else to a program. The two-argument arg() fills both places in one
            // pass, so a value that itself contains %1 is left as it is.
            script += qEnvironmentVariableIsSet(name)
                ? QStringLiteral("%1=%2; export %1\n").arg(variable, shellQuoted(qEnvironmentVariable(name)))
                : QStringLiteral("unset %1\n").arg(variable);
        }
        // By now the script has restored the starter's PATH, which lacks the app's bin folder.
        // This name therefore leads to the system's opener; with the app's PATH the script would
        // find and run itself again.
        script += QStringLiteral("exec xdg-open \"$@\"\n");
        writeFile(opener, script.toUtf8(), true);
        return;
    }
    // Links open through the recording browser: the desktop's opener runs
    // xdg-open, found first in the app's own bin folder (the system's one
    // probes for the desktop for seconds on a loaded machine); the scheme
    // handler and $BROWSER lead there too for any other opener.
    writeFile(opener, QStringLiteral("#!/bin/sh\nexec %1 \"$@\"\n").arg(m_browserScript).toUtf8(), true);
    // The %u is not a placeholder of arg() and stays in the file, where whoever launches the entry
    // replaces it with the link.
    writeFile(m_home.filePath(QStringLiteral(".local/share/applications/qv-e2e-browser.desktop")),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Recording browser\nExec=%1 %u\n"
                             "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n")
                  .arg(m_browserScript)
                  .toUtf8());
    // Makes the entry above the default for web links. The file name here must match the one just
    // written, as that is how the two are tied together.
    writeFile(m_home.filePath(QStringLiteral(".config/mimeapps.list")),
              "[Default Applications]\nx-scheme-handler/http=qv-e2e-browser.desktop\n"
              "x-scheme-handler/https=qv-e2e-browser.desktop\ntext/html=qv-e2e-browser.desktop\n");
}

E2EWorld::~E2EWorld()
{
    // This body runs before the members are destroyed, so the app is gone while its home folder
    // and the fake servers still exist. It is killed outright, without a chance to save; a test
    // that cares about a clean exit calls terminate() first.
    if (isRunning()) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    waitForBrowsers();
}

namespace {
// Gone, or ended and not yet reaped by whoever adopted it.
bool ended(pid_t pid)
{
    // Signal 0 delivers nothing and only asks whether the pid can be signalled. A failure means
    // that no such process exists or that it belongs to another user, so it counts as ended in
    // both cases.
    if (::kill(pid, 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The line reads like "4321 (chrome) Z 1 ...". A program's name may itself hold spaces and
    // brackets, so the last closing bracket marks its end, and the state letter stands two
    // characters further on: bracket at 12, state at 14.
    const qsizetype name = line.lastIndexOf(')');
    // Z is a zombie: it runs no more code and writes no more files, but its pid remains until its
    // parent collects it. Without this case the wait would last until its deadline. A line without
    // a bracket, such as an empty read, counts as ended.
    return name < 0 || line.mid(name + 2, 1) == "Z";
}
} // namespace

void E2EWorld::waitForBrowsers() const
{
    // A consent page's headless browser runs in the background for a few
    // seconds (its time budget), then removes its profile from the temporary
    // folder the test program made. Ending the test first would remove that
    // folder while the browser still writes in it, and leave it behind.
    QFile file(browserLog() + QStringLiteral(".pids"));
    // Without a list of pids there is nothing to wait for.
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // An empty or unreadable line turns into 0 and is skipped below. That matters because
        // kill() takes 0 and negative numbers as process groups. The 30 seconds apply to each pid
        // separately, and a browser that outlasts them is passed over.
        const pid_t pid = static_cast<pid_t>(line.trimmed().toLong());
        // Waited for, never signalled: after its end the pid may be another program's.
        if (pid > 0)
            waitFor([pid] { return ended(pid); }, std::chrono::seconds(30));
    }
}

// The end is computed from the length, so a start of 09:00 UTC with 30 minutes ends at 09:30. Both
// attendees have accepted, and the user is marked as self, both as organizer and as attendee.
QJsonObject E2EWorld::event(const QString &id, const QString &title, const QDateTime &start, int minutes,
                            const std::optional<QString> &joinLink)
{
    QJsonObject o{
        {QStringLiteral("kind"), QStringLiteral("calendar#event")},
        {QStringLiteral("id"), id},
        {QStringLiteral("status"), QStringLiteral("confirmed")},
        {QStringLiteral("summary"), title},
        {QStringLiteral("iCalUID"), id + QStringLiteral("@google.com")},
        {QStringLiteral("eventType"), QStringLiteral("default")},
        {QStringLiteral("organizer"), QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("self"), true}}},
        {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), rfc3339(start)}}},
        {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), rfc3339(start.addSecs(minutes * 60))}}},
        {QStringLiteral("attendees"),
         QJsonArray{QJsonObject{{QStringLiteral("email"), email},
                                {QStringLiteral("responseStatus"), QStringLiteral("accepted")},
                                {QStringLiteral("self"), true}},
                    QJsonObject{{QStringLiteral("email"), QStringLiteral("dana@partner.test")},
                                {QStringLiteral("displayName"), QStringLiteral("Dana Lee")},
                                {QStringLiteral("responseStatus"), QStringLiteral("accepted")}}}},
    };
    // Without a link the key is left out altogether, rather than sent empty.
    if (joinLink)
        o.insert(QStringLiteral("hangoutLink"), *joinLink);
    return o;
}

void E2EWorld::setEvents(const QJsonArray &events)
{
    // The Calendar API takes "primary" as another name for the user's main calendar. Both names
    // get the same list, so the answer does not depend on which one a request uses.
    google.setEvents(calendarID, events);
    google.setEvents(QStringLiteral("primary"), events);
}

void E2EWorld::putSecret(const QString &key, const QByteArray &value) { m_secrets.insert(key, value); }

// Call it before start(): the secrets reach the app through the keyring file that start() writes.
// As it fills m_secrets, it also switches the app to its in-memory keyring.
void E2EWorld::signInAhead()
{
    GoogleCredential credential;
    credential.accessToken = QStringLiteral("e2e-access");
    credential.refreshToken = QStringLiteral("e2e-refresh");
    // The hour counts from this call, not from the app's start.
    credential.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3599);
    credential.email = email;
    credential.scopes = GoogleAuth::scopes();
    credential.idToken = idToken();
    putSecret(GoogleAuth::credentialKey, credential.toJSONBytes());
    putSecret(AppModel::slackTokenKey, "xoxp-e2e-token");
    // A local object on purpose: QSettings writes its pending changes to the file when it is
    // destroyed, here at the end of the function.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(AppModel::slackAccountLabelKey, QStringLiteral("Acme · me"));
}

QString E2EWorld::settingsPath() const { return m_home.filePath(QStringLiteral(".config/com.tarvel.quorvanta.conf")); }

QString E2EWorld::writeKeyring() const
{
    QJsonObject items;
    // JSON strings hold text, while a secret may be any bytes, so the values travel as base64.
    for (auto it = m_secrets.cbegin(); it != m_secrets.cend(); ++it)
        items.insert(it.key(), QString::fromLatin1(it.value().toByteArray().toBase64()));
    const QString path = m_home.filePath(QStringLiteral("keyring.json"));
    writeFile(path, QJsonDocument(items).toJson(QJsonDocument::Compact));
    // Restricts the file to its owner, as befits a store of credentials.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QDateTime E2EWorld::todayStart() const
{
    const QTimeZone zone(m_zone.toUtf8());
    // The date is taken in the app's zone, not in this process's. At 03:20 UTC in Etc/GMT-7 it is
    // 10:20 locally, and the day began at local midnight, which is 17:00 UTC on the day before.
    return QDateTime::currentDateTimeUtc().toTimeZone(zone).date().startOfDay(zone).toUTC();
}

QString E2EWorld::supportDirectory() const
{
    return m_home.filePath(QStringLiteral(".local/share/com.tarvel.quorvanta"));
}

QString E2EWorld::logTail(int lines) const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    const QStringList all = QString::fromUtf8(file.readAll()).split(u'\n');
    // With 100 pieces and 40 wanted, it starts at index 60; with fewer than 40 the start stays at
    // 0. A log that ends in a line break has an empty last piece, which counts as one of the
    // lines.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

QStringList E2EWorld::browserOpened() const
{
    // A log that does not exist yet reads as nothing opened, so this can be polled from the start.
    // Only a test desktop passes the log's path on to the app.
    QFile file(browserLog());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void E2EWorld::start()
{
    // Later steps override earlier ones: first this process's environment, then the app's home,
    // the test desktop's settings, the fake servers' addresses, and last the caller's own
    // variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto home = [this](const QString &sub) { return m_home.filePath(sub); };
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home(QStringLiteral(".local/state")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home(QStringLiteral(".cache")));
    env.insert(QStringLiteral("TZ"), m_zone);
    // The home's bin folder goes first, so that the xdg-open from writeBrowser() is found before
    // the system's.
    env.insert(QStringLiteral("PATH"), home(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    if (m_desktop == Desktop::test) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home(QStringLiteral("runtime")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.insert(QStringLiteral("BROWSER"), m_browserScript);
        env.insert(QStringLiteral("QV_E2E_BROWSER_LOG"), browserLog());
        // An empty platform removes the variable instead of setting it empty, so that a value
        // inherited from the tester's shell cannot decide in Qt's place.
        if (platform.isEmpty())
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // An inherited scale factor would change the sizes and positions that tests read from the
        // probe.
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    }
    env.insert(QStringLiteral("QV_E2E_GOOGLE_ACCOUNTS_URL"), oauth.http.baseUrl());
    env.insert(QStringLiteral("QV_E2E_GOOGLE_API_URL"), google.baseUrl());
    env.insert(QStringLiteral("QV_E2E_SLACK_API_URL"), slack.baseUrl());
    env.insert(QStringLiteral("QV_E2E_GEOCODING_URL"), geocoding.baseUrl());
    // Blank: the build's own client id is taken away.
    env.insert(QStringLiteral("QV_E2E_GOOGLE_CLIENT_ID"), builtClientID.value_or(QString()));
    env.insert(QStringLiteral("QV_E2E_AI_URL"), ai.baseUrl());
    env.insert(QStringLiteral("QV_E2E_SLACK_RELAY_URL"), slackRelay.baseUrl());
    env.insert(QStringLiteral("QV_E2E_REPORTING_DSN"), reports.dsn());
    // Removed first, so that an inherited value cannot supply a keyring when this world has put no
    // secrets.
    env.remove(QStringLiteral("QV_E2E_KEYRING"));
    if (!m_secrets.isEmpty())
        env.insert(QStringLiteral("QV_E2E_KEYRING"), writeKeyring());
    // Goes last, so that a test can replace anything set above, including the servers' addresses.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());

    // Replacing the pointer destroys the previous QProcess, and that kills an app still running
    // under it. End the app first if a restart should be orderly.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Appends, so the log covers all runs of this world, and logTail() may reach back into the run
    // before a restart.
    m_process->setStandardOutputFile(logPath(), QIODevice::Append);
    m_process->setProgram(m_installed);
    // The app ends with whoever started it, even one that was killed. On the
    // user's desktop it has a process group of its own, so that Ctrl+C in the
    // terminal reaches only its starter, which ends it cleanly.
    const bool ownGroup = m_desktop == Desktop::user;
    // Runs in the child between fork and exec, where only simple system calls are fit to use. The
    // death signal is tied to the thread that started the child, so start() belongs on a thread
    // that lives as long as the app should.
    m_process->setChildProcessModifier([ownGroup] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (ownGroup)
            ::setpgid(0, 0);
    });
    // Taken before the launch, so that a measured start-up time includes creating the process.
    m_startedAtMs = QDateTime::currentMSecsSinceEpoch();
    m_process->start();
    // Started means only that the program is running. Its tray item and probe appear later, so
    // poll for them with waitFor().
    m_process->waitForStarted(10000);
}

int E2EWorld::terminate(std::chrono::milliseconds deadline) { return end({SIGTERM}, deadline); }

int E2EWorld::end(const std::vector<int> &sent, std::chrono::milliseconds deadline)
{
    // An app that has already ended gives the exit code of its last run; one that was never
    // started gives -1.
    if (!isRunning())
        return m_process ? m_process->exitCode() : -1;
    // Nothing waits between the signals, so a later one can arrive while the app is still handling
    // the first.
    for (int signal : sent)
        ::kill(static_cast<pid_t>(m_process->processId()), signal);
    // An app that died of a signal instead of exiting has no meaningful exit code, so it reports
    // -1, as one that ran past the deadline does.
    if (m_process->waitForFinished(static_cast<int>(deadline.count())))
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    m_process->kill();
    m_process->waitForFinished(5000);
    return -1;
}

bool E2EWorld::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

// Also 0 once the process has ended, so the tray calls then address a name that belongs to no app
// of this world.
qint64 E2EWorld::pid() const { return m_process ? m_process->processId() : 0; }

// Tray items name themselves by pid and a running number, and this takes the process's first item:
// pid 4321 gives org.kde.StatusNotifierItem-4321-1.
QString E2EWorld::itemService() const { return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(pid()); }

QVariant E2EWorld::itemProperty(const QString &name) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(itemService(), QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its result in a D-Bus variant, so the value has to be unwrapped once
    // before it can be used.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

bool E2EWorld::itemRegistered() const { return itemRegisteredFor(pid()); }

bool E2EWorld::itemRegisteredFor(qint64 pid)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                       QStringLiteral("/StatusNotifierWatcher"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The closing hyphen ends the pid, so that 432 does not match an item of 4321. Whatever
    // follows it is accepted: any item number, and an object path if the watcher adds one.
    const QString service = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(pid);
    const QStringList items = reply.arguments().first().value<QDBusVariant>().variant().toStringList();
    return std::any_of(items.begin(), items.end(), [&](const QString &item) { return item.startsWith(service); });
}

void E2EWorld::activateItem() const
{
    // The panel's own hint: this panel always reports (0, 25).
    QDBusMessage call = QDBusMessage::createMethodCall(itemService(), QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << 0 << 25;
    QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
}

void E2EWorld::clickMenuRow(int id) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(itemService(), QStringLiteral("/MenuBar"),
                                                       QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    // The types are part of the dbusmenu call: row id, event name, a variant for data and an
    // unsigned timestamp. Hence the QDBusVariant wrapper and the 0u; a plain 0 would be sent as a
    // signed integer and change the call's signature.
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
}

QVariant E2EWorld::probe(const QString &method, const QVariantList &arguments) const
{
    // The probe lives on the app's session connection, which owns the
    // single-instance name (the tray item has a connection of its own).
    const QString app = AppInfo::bundleIdentifier().value_or(QStringLiteral("com.tarvel.quorvanta"));
    QDBusMessage call = QDBusMessage::createMethodCall(app, E2EProbe::objectPath,
                                                       QStringLiteral("com.tarvel.quorvanta.E2E"), method);
    call.setArguments(arguments);
    // Blocks this thread for up to five seconds, without running its event loop meanwhile.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    // A probe method without a return value sends an empty reply. It becomes true, so that a
    // caller can tell it from a failed call, which gives an invalid value.
    return reply.arguments().isEmpty() ? QVariant(true) : reply.arguments().first();
}

QJsonObject E2EWorld::probeJSON(const QString &method, const QVariantList &arguments) const
{
    // A failed call passes through as an empty text and ends as an empty object, so a missing key
    // may also mean that the app did not answer.
    return QJsonDocument::fromJson(probe(method, arguments).toString().toUtf8()).object();
}

bool E2EWorld::waitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        // Checked before the clock, so the condition is tried at least once, even with a deadline
        // of zero. The time is looked at only between tries, so a condition that blocks, such as a
        // bus call, can overrun the deadline.
        if (condition())
            return true;
        if (timer.elapsed() >= deadline.count())
            return false;
        // Lets timers and sockets of this process go on while it waits. Their handlers run inside
        // this call, so they may change what the condition looks at. The sleep after it keeps the
        // loop from using a whole processor core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(50);
    }
}

} // namespace QuorvantaTest
