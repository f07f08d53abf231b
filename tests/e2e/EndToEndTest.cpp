// The whole application as a new user meets it: the real executable on a
// desktop with a panel, a notification server, a keyring and a browser, its
// outside services played by the test kit's fake servers. The steps run in
// order and share the one running app; each waits for what it needs with a
// deadline and leaves a screenshot in build/screenshots/e2e-NN-<step>.png.
// A failing step prints its name, the last screenshot and the app's log tail.
//
// Controls are found by object name, accessible name or text (E2EProbe): the
// connect screen by its object name "connectGoogle", the agenda's rows and
// the search hits by the meeting's title, the buttons by their names.

#include "E2EWorld.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

// Calendar event ids; the app keys its meetings by ids of its own.
const QString designReview = QStringLiteral("design-review");
const QString standup = QStringLiteral("standup");
const QString editedWord = QStringLiteral("zebrafish");

QString screenshotDirectory()
{
    const QString dir = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR") ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                                                        : QStringLiteral(QV_E2E_SCRATCH_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

bool hasTool(const QString &name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The tools read window titles in the locale's encoding: in the C locale a
    // title such as "General — Quorvanta" has no text they can match.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAll()).trimmed();
}

QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        world = std::make_unique<E2EWorld>(QStringLiteral(QV_E2E_APP), QStringLiteral(QV_E2E_BROWSER));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The next meeting starts soon enough for its note to be prepared at
        // once; the rest of the day follows.
        day = QJsonArray{
            E2EWorld::event(designReview, QStringLiteral("Design review"), now.addSecs(8 * 60), 30,
                            QStringLiteral("https://meet.google.com/abc-defg-hij")),
            E2EWorld::event(QStringLiteral("budget"), QStringLiteral("Budget sync"), now.addSecs(90 * 60), 30),
            E2EWorld::event(QStringLiteral("customer"), QStringLiteral("Customer call"), now.addSecs(150 * 60), 45),
        };
        world->setEvents(day);
        // Each generator gets an answer in the shape it asks for: the people
        // brief a JSON list, the daily brief a summary with a focus; a prep
        // note and a search answer are prose.
        world->ai.setChatHandler([](const FakeAIServer::ChatCall &call) {
            if (call.system.contains(QStringLiteral("\"people\"")))
                return FakeAIServer::answer(QStringLiteral(
                    "{\"people\": [{\"email\": \"dana@partner.test\", \"headline\": \"Design lead at Partner\", "
                    "\"summary\": \"Owns the launch design; asked for the final mock-ups.\"}]}"));
            if (call.system.contains(QStringLiteral("\"summary\"")))
                return FakeAIServer::answer(QStringLiteral(
                    "{\"summary\": \"Three meetings with Dana; the design review settles the launch date.\", "
                    "\"focus\": [{\"text\": \"Bring the final mock-ups.\", \"meeting\": 1}]}"));
            return FakeAIServer::answer(
                QStringLiteral("Agree the launch date with Dana, then settle the open design questions."));
        });
        // The notification server's traffic, to see a notification arrive.
        notifications = std::make_unique<QProcess>();
        notifications->setProcessChannelMode(QProcess::MergedChannels);
        notifications->setStandardOutputFile(world->home() + QStringLiteral("/notifications.log"));
        notifications->start(QStringLiteral("dbus-monitor"),
                             {QStringLiteral("--session"),
                              QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
        notifications->waitForStarted(5000);
    }

    static void TearDownTestSuite()
    {
        if (notifications) {
            notifications->kill();
            notifications->waitForFinished(5000);
            notifications.reset();
        }
        world.reset();
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "\n=== step failed: %s\n=== last screenshot: %s\n=== app log (tail):\n%s\n=== browser: %s\n\n",
                     info->name(), qPrintable(lastScreenshot.isEmpty() ? QStringLiteral("(none)") : lastScreenshot),
                     qPrintable(world->logTail()), qPrintable(world->browserOpened().join(QStringLiteral(", "))));
    }

    static void shoot(int step, const char *name)
    {
        const QString path = QStringLiteral("%1/e2e-%2-%3.png").arg(screenshotDirectory()).arg(step, 2, 10, QLatin1Char('0')).arg(QLatin1String(name));
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
        lastScreenshot = path;
    }

    static QJsonObject state() { return world->probeJSON(QStringLiteral("state")); }
    // The app's id of the meeting with this title; empty when it has none.
    static QString meetingID(const QString &title)
    {
        for (const QJsonValue &meeting : state().value(QStringLiteral("meetings")).toArray())
            if (meeting.toObject().value(QStringLiteral("title")).toString() == title)
                return meeting.toObject().value(QStringLiteral("id")).toString();
        return {};
    }
    static QJsonObject prepOf(const QString &title)
    {
        return state().value(QStringLiteral("prep")).toObject().value(meetingID(title)).toObject();
    }
    static QString editOf(const QString &title)
    {
        return state().value(QStringLiteral("noteEdits")).toObject().value(meetingID(title)).toString();
    }
    static QJsonObject widget(const QString &name) { return world->probeJSON(QStringLiteral("widget"), {name}); }
    static bool popupShown() { return world->probe(QStringLiteral("popupShown")).toBool(); }
    // Waits until the widget's window is on the screen, so a screenshot shows it drawn.
    static bool exposed(const QString &name)
    {
        return E2EWorld::waitFor([&] { return widget(name).value(QStringLiteral("exposed")).toBool(); }, 5s);
    }
    static QString title() { return world->itemProperty(QStringLiteral("Title")).toString(); }
    static QString iconName() { return world->itemProperty(QStringLiteral("IconName")).toString(); }

    static void key(const QString &name) { run(QStringLiteral("xdotool"), {QStringLiteral("key"), name}); }
    static void type(const QString &text)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    // Escape: the first one may only clear a search field.
    static void closePopup()
    {
        for (int attempt = 0; attempt < 3 && popupShown(); ++attempt) {
            key(QStringLiteral("Escape"));
            E2EWorld::waitFor([] { return !popupShown(); }, 2s);
        }
    }

    static void openPopup()
    {
        // The popup opens under the pointer: it rests on the panel's tray area first.
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1120"), QStringLiteral("12")});
        world->activateItem();
        ASSERT_TRUE(E2EWorld::waitFor(popupShown, 10s)) << "the click opened no popup";
        exposed(QStringLiteral("popupHost"));
        // The window manager gives the popup the keyboard after it is shown; a
        // popup closes when it loses the keyboard, so clicks into it wait for that.
        ASSERT_TRUE(E2EWorld::waitFor([] { return widget(QStringLiteral("popupHost")).value(QStringLiteral("active")).toBool(); }, 10s))
            << "the popup never took the keyboard";
    }

    // Waits until the widget holds the keyboard, so that typed keys reach it:
    // a window just shown or clicked is given the keyboard by the window
    // manager a moment later.
    static bool focused(const QString &name)
    {
        return E2EWorld::waitFor([&] { return widget(name).value(QStringLiteral("focused")).toBool(); }, 10s);
    }

    // Waits until the widget is shown and at rest: no animation changes it or
    // what holds it, and two looks in a row find it in the same place. A click
    // aimed earlier may land beside it: a note card still unfolding is cut
    // short, and the middle of the text it holds is not yet on the screen.
    static bool atRest(const QString &name, std::chrono::milliseconds deadline = 10s)
    {
        const auto place = [](const QJsonObject &w) {
            QJsonObject kept;
            for (const char *key : {"visible", "x", "y", "width", "height", "windowX", "windowY"})
                kept.insert(QLatin1String(key), w.value(QLatin1String(key)));
            return kept;
        };
        QJsonObject last;
        return E2EWorld::waitFor(
            [&] {
                const QJsonObject now = widget(name);
                const bool still = now.value(QStringLiteral("visible")).toBool() && !now.value(QStringLiteral("moving")).toBool()
                    && place(now) == place(last);
                last = now;
                return still;
            },
            deadline);
    }

    // Clicks a widget once it is shown and at rest; false when it never was.
    static bool clickWhenShown(const QString &name, std::chrono::milliseconds deadline = 10s)
    {
        if (!E2EWorld::waitFor([&] { return widget(name).value(QStringLiteral("visible")).toBool(); }, deadline))
            return false;
        exposed(name);
        if (!atRest(name))
            return false;
        world->probe(QStringLiteral("reveal"), {name});
        if (!atRest(name))
            return false;
        clickAt(widget(name));
        return true;
    }

    // A real click in the middle of a widget, placed inside its window as the
    // X server has it (a window just shown may not know its place yet). The
    // window is the one the app names: a search of the windows by title can
    // come back empty while other programs' windows come and go, and the
    // click would land at the same numbers on the screen instead.
    static void clickAt(const QJsonObject &w)
    {
        const QString id = w.value(QStringLiteral("windowId")).toString();
        if (id.isEmpty() || id == QStringLiteral("0")) {
            ADD_FAILURE() << "no window to click in: " << QJsonDocument(w).toJson(QJsonDocument::Compact).toStdString();
            return;
        }
        const int x = w.value(QStringLiteral("windowX")).toInt() + w.value(QStringLiteral("width")).toInt() / 2;
        const int y = w.value(QStringLiteral("windowY")).toInt() + w.value(QStringLiteral("height")).toInt() / 2;
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(x),
                                        QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }

    static inline std::unique_ptr<E2EWorld> world;
    static inline std::unique_ptr<QProcess> notifications;
    static inline QString lastScreenshot;
    // The calendar's day as the walk starts.
    static inline QJsonArray day;
};

// 1. First start: the signed-out symbol in the tray; a click opens the popup.
TEST_F(EndToEnd, Step1_FirstStartShowsTheSignedOutItemAndItsPopup)
{
    for (const char *tool : {"import", "xdotool", "chromium"})
        if (!hasTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is not installed (bash scripts/install-deps installs it)";
    world->start();
    ASSERT_TRUE(E2EWorld::waitFor([] { return world->itemRegistered(); }, 20s)) << "the tray item did not register";
    ASSERT_TRUE(E2EWorld::waitFor([] { return iconName().contains(QStringLiteral("exclamationmark")); }, 10s))
        << "icon: " << iconName().toStdString();
    EXPECT_FALSE(state().value(QStringLiteral("signedIn")).toBool());

    // The pointer rests on the panel's tray area, where the user clicks: this
    // panel's Activate carries no usable position, so the popup opens under the pointer.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1120"), QStringLiteral("12")});
    world->activateItem();
    ASSERT_TRUE(E2EWorld::waitFor(popupShown, 10s)) << "the click opened no popup";
    exposed(QStringLiteral("popupHost"));
    shoot(1, "first-start");
    EXPECT_FALSE(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^Quorvanta$")}).isEmpty());
    closePopup();
}

TEST_F(EndToEnd, Step1_PopupOpensOnTheConnectScreen)
{
    openPopup();
    const QJsonObject connect = widget(QStringLiteral("connectGoogle"));
    const bool signInShown = widget(QStringLiteral("connectGoogle/Sign in with Google")).value(QStringLiteral("visible")).toBool();
    closePopup();
    EXPECT_TRUE(connect.value(QStringLiteral("visible")).toBool()) << "the signed-out popup shows no connect screen";
    EXPECT_TRUE(signInShown) << "the connect screen has no sign-in button";
}

// 2. Sign-in with Google in the browser: the calendar loads, the tray shows
// the next meeting, and its prep note is written.
TEST_F(EndToEnd, Step2_SignInThroughTheBrowserLoadsTheDay)
{
    ASSERT_TRUE(world->isRunning());
    world->probe(QStringLiteral("signInWithGoogle"));
    ASSERT_TRUE(E2EWorld::waitFor([] { return !world->oauth.consentRequests().isEmpty(); }, 30s))
        << "Chromium never loaded the consent page; opened: " << world->browserOpened().join(u' ').toStdString();
    ASSERT_TRUE(E2EWorld::waitFor([] { return state().value(QStringLiteral("signedIn")).toBool(); }, 30s))
        << "not signed in: " << QJsonDocument(state()).toJson().toStdString();
    EXPECT_EQ(state().value(QStringLiteral("email")).toString(), E2EWorld::email);

    ASSERT_TRUE(E2EWorld::waitFor([] { return title().contains(QStringLiteral("Design review")); }, 30s))
        << "tray title: " << title().toStdString();
    const QJsonArray meetings = state().value(QStringLiteral("meetings")).toArray();
    EXPECT_EQ(meetings.size(), 3);

    ASSERT_TRUE(E2EWorld::waitFor(
        [] {
            return prepOf(QStringLiteral("Design review")).value(QStringLiteral("state")) == QStringLiteral("ready");
        },
        45s))
        << "prep: " << QJsonDocument(state().value(QStringLiteral("prep")).toObject()).toJson().toStdString();
    EXPECT_GE(world->ai.chatCount(), 1);
    shoot(2, "signed-in");
}

TEST_F(EndToEnd, Step2_PopupShowsTodaysMeetings)
{
    openPopup();
    shoot(2, "signed-in-popup");
    const QJsonObject row = widget(QStringLiteral("Design review"));
    const bool connectShown = widget(QStringLiteral("connectGoogle")).value(QStringLiteral("visible")).toBool();
    closePopup();
    EXPECT_TRUE(row.value(QStringLiteral("visible")).toBool()) << "the agenda has no row for the next meeting";
    EXPECT_FALSE(connectShown) << "the connect screen is still shown after sign-in";
}

// 2b. Typing a note in the popup: the user unfolds the next meeting's note,
// clicks into it and types, pausing longer than the autosave half-way;
// Escape ends editing and the note holds every character typed.
TEST_F(EndToEnd, Step2_TypingInTheNoteKeepsEveryCharacterAcrossAnAutosave)
{
    const QString base = prepOf(QStringLiteral("Design review")).value(QStringLiteral("text")).toString();
    ASSERT_FALSE(base.isEmpty());
    openPopup();
    // The next meeting's card is the only one with this button, and the one unfolded note.
    ASSERT_TRUE(clickWhenShown(QStringLiteral("Read note"))) << "the hero card has no note button";
    ASSERT_TRUE(clickWhenShown(QStringLiteral("noteText"))) << "the note did not unfold";
    ASSERT_TRUE(E2EWorld::waitFor([] { return widget(QStringLiteral("Note")).value(QStringLiteral("focused")).toBool(); }, 5s))
        << "the click into the note opened no editor with the keyboard: "
        << QJsonDocument(widget(QStringLiteral("Note"))).toJson(QJsonDocument::Compact).toStdString();
    type(QStringLiteral(" Ask about"));
    // A pause longer than the autosave's: the edit is stored while the editor stays open.
    ASSERT_TRUE(E2EWorld::waitFor([] { return editOf(QStringLiteral("Design review")).endsWith(QStringLiteral(" Ask about")); }, 5s))
        << "the autosave stored: " << editOf(QStringLiteral("Design review")).toStdString();
    std::this_thread::sleep_for(1200ms);
    type(QStringLiteral(" pricing."));
    shoot(2, "typing-in-the-note");
    key(QStringLiteral("Escape"));
    const QString typed = base + QStringLiteral(" Ask about pricing.");
    const bool stored = E2EWorld::waitFor([&] { return editOf(QStringLiteral("Design review")) == typed; }, 5s);
    closePopup();
    EXPECT_TRUE(stored) << "stored: " << editOf(QStringLiteral("Design review")).toStdString() << "\ntyped:  "
                        << typed.toStdString();
}

// 2c. Typing into the note and the app ended while the editor is still open,
// before its autosave ran, each way a process is ended: SIGTERM, Ctrl+C in
// the terminal it was started from (SIGINT), the terminal closing (SIGHUP),
// and a session stop's SIGTERM with SIGHUP right after. Every time the words
// are in the note at the next start, and the end was a clean one (no session
// marker left, so no report of an unexpected end).
TEST_F(EndToEnd, Step2_TypingThenAnyTerminationKeepsTheWords)
{
    struct Case {
        const char *name;
        std::vector<int> sent;
        QString words;
    };
    const QString marker = world->home() + QStringLiteral("/.local/state/Quorvanta/session.marker");
    const auto reportsOfAnUncleanEnd = [] {
        QFile file(world->logPath());
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("crash.previous_session")) : 0;
    };
    QString expected = QStringLiteral("pricing.");
    for (const Case &c : std::vector<Case>{
             {"SIGTERM", {SIGTERM}, QStringLiteral(" Bring the deck.")},
             {"Ctrl+C", {SIGINT}, QStringLiteral(" Ask Mina.")},
             {"terminal closed", {SIGHUP}, QStringLiteral(" Book a room.")},
             {"session stop", {SIGTERM, SIGHUP}, QStringLiteral(" Print the plan.")},
         }) {
        SCOPED_TRACE(c.name);
        openPopup();
        if (!widget(QStringLiteral("noteText")).value(QStringLiteral("visible")).toBool())
            ASSERT_TRUE(clickWhenShown(QStringLiteral("Read note"))) << "the hero card has no note button";
        ASSERT_TRUE(clickWhenShown(QStringLiteral("noteText"))) << "the note is not shown";
        ASSERT_TRUE(E2EWorld::waitFor([] { return widget(QStringLiteral("Note")).value(QStringLiteral("focused")).toBool(); }, 5s))
            << "the click into the note opened no editor with the keyboard";
        type(c.words);
        // The keys reach the app through the X server, after xdotool has ended:
        // the app is ended once its open editor holds them.
        ASSERT_TRUE(E2EWorld::waitFor(
            [&] { return widget(QStringLiteral("Note")).value(QStringLiteral("text")).toString().endsWith(c.words); }, 5s))
            << "the editor holds: " << widget(QStringLiteral("Note")).value(QStringLiteral("text")).toString().toStdString();
        const int reportsBefore = reportsOfAnUncleanEnd();
        EXPECT_EQ(world->end(c.sent), 0) << "the app did not end cleanly";
        EXPECT_FALSE(QFile::exists(marker)) << "the end was not recorded as clean";
        expected += c.words;

        world->start();
        ASSERT_TRUE(E2EWorld::waitFor([] { return world->itemRegistered(); }, 20s));
        EXPECT_TRUE(E2EWorld::waitFor([&] { return editOf(QStringLiteral("Design review")).endsWith(expected); }, 15s))
            << "stored: " << editOf(QStringLiteral("Design review")).toStdString();
        EXPECT_EQ(reportsOfAnUncleanEnd(), reportsBefore) << "the next start reported an unexpected end";
    }
    // The next steps read the note the restarted app loads from its cache.
    EXPECT_TRUE(E2EWorld::waitFor(
        [] { return prepOf(QStringLiteral("Design review")).value(QStringLiteral("state")) == QStringLiteral("ready"); },
        30s));
}

// 2d. The autosave has run (the model holds the words, so the note counts as
// saved) but notes.json is not written yet, and the app is killed: the words
// are in the note at the next start. Each write of notes.json is held back
// for a while in this run, so the kill surely comes before it lands.
TEST_F(EndToEnd, Step2_AKillRightAfterTheAutosaveKeepsTheWords)
{
    EXPECT_EQ(world->terminate(), 0);
    world->environment.insert(QStringLiteral("QV_E2E_NOTE_WRITE_DELAY_MS"), QStringLiteral("5000"));
    world->start();
    world->environment.clear();
    ASSERT_TRUE(E2EWorld::waitFor([] { return world->itemRegistered(); }, 20s));
    ASSERT_TRUE(E2EWorld::waitFor(
        [] { return prepOf(QStringLiteral("Design review")).value(QStringLiteral("state")) == QStringLiteral("ready"); },
        30s));
    openPopup();
    if (!widget(QStringLiteral("noteText")).value(QStringLiteral("visible")).toBool())
        ASSERT_TRUE(clickWhenShown(QStringLiteral("Read note"))) << "the hero card has no note button";
    ASSERT_TRUE(clickWhenShown(QStringLiteral("noteText"))) << "the note is not shown";
    ASSERT_TRUE(E2EWorld::waitFor([] { return widget(QStringLiteral("Note")).value(QStringLiteral("focused")).toBool(); }, 5s))
        << "the click into the note opened no editor with the keyboard";
    const QString words = QStringLiteral(" Call Jun.");
    type(words);
    ASSERT_TRUE(E2EWorld::waitFor([&] { return editOf(QStringLiteral("Design review")).endsWith(words); }, 10s))
        << "the autosave stored: " << editOf(QStringLiteral("Design review")).toStdString();
    world->end({SIGKILL});

    world->start();
    ASSERT_TRUE(E2EWorld::waitFor([] { return world->itemRegistered(); }, 20s));
    EXPECT_TRUE(E2EWorld::waitFor([&] { return editOf(QStringLiteral("Design review")).endsWith(words); }, 15s))
        << "stored: " << editOf(QStringLiteral("Design review")).toStdString();
    EXPECT_TRUE(E2EWorld::waitFor(
        [] { return prepOf(QStringLiteral("Design review")).value(QStringLiteral("state")) == QStringLiteral("ready"); },
        30s));
}

// 3. The user's edit survives a quit; the next start shows the day from its
// snapshot before the calendar answers.
TEST_F(EndToEnd, Step3_EditSurvivesARestartAndTheDayComesFromTheSnapshot)
{
    const QString base = prepOf(QStringLiteral("Design review")).value(QStringLiteral("text")).toString();
    ASSERT_FALSE(base.isEmpty());
    const QString edited = base + QStringLiteral("\n- Bring the %1 numbers").arg(editedWord);
    ASSERT_TRUE(world->probe(QStringLiteral("saveNote"), {meetingID(QStringLiteral("Design review")), edited}).toBool());
    ASSERT_TRUE(E2EWorld::waitFor([] { return editOf(QStringLiteral("Design review")).contains(editedWord); }, 5s));

    // The meeting of step 4, placed so that its alert is due soon after the restart.
    const QJsonObject standupEvent = E2EWorld::event(standup, QStringLiteral("Standup"),
                                                     QDateTime::currentDateTimeUtc().addSecs(2 * 60 + 12), 15,
                                                     QStringLiteral("https://meet.google.com/std-upnow-xyz"));
    EXPECT_EQ(world->terminate(), 0) << "SIGTERM did not end the app cleanly";

    // Every calendar request of the new run waits until the snapshot was seen.
    world->google.holdNext(QStringLiteral("/calendar/v3"), 50);
    QJsonArray withStandup = day;
    withStandup.prepend(standupEvent);
    world->setEvents(withStandup);
    world->start();
    ASSERT_TRUE(E2EWorld::waitFor([] { return world->itemRegistered(); }, 20s));
    const bool fromSnapshot = E2EWorld::waitFor(
        [] { return title().contains(QStringLiteral("Design review")) && state().value(QStringLiteral("meetings")).toArray().size() == 3; },
        15s);
    shoot(3, "restarted-from-snapshot");
    world->google.release();
    // The calendar now holds four meetings: three shown means they came from the snapshot.
    EXPECT_TRUE(fromSnapshot) << "the day was not shown from the snapshot; title: " << title().toStdString();
    EXPECT_TRUE(editOf(QStringLiteral("Design review")).contains(editedWord))
        << "the edit was lost across the restart";
    EXPECT_TRUE(E2EWorld::waitFor([] { return state().value(QStringLiteral("meetings")).toArray().size() == 4; }, 30s))
        << "the refresh after the snapshot did not bring the new meeting";
}

// 4. The meeting two minutes ahead raises its alert: a panel that leaves the
// keyboard alone, a desktop notification, and Join through the opener.
TEST_F(EndToEnd, Step4_AlertPanelNotificationAndJoin)
{
    const auto panel = [] { return widget(QStringLiteral("Meeting alert")); };
    ASSERT_TRUE(E2EWorld::waitFor([&] { return panel().value(QStringLiteral("visible")).toBool(); }, 60s))
        << "no alert panel; windows: " << world->probe(QStringLiteral("windows")).toString().toStdString();
    EXPECT_FALSE(panel().value(QStringLiteral("active")).toBool()) << "the alert panel took the focus";

    const QString notifyLog = world->home() + QStringLiteral("/notifications.log");
    EXPECT_TRUE(E2EWorld::waitFor(
        [&] {
            QFile file(notifyLog);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Standup");
        },
        10s))
        << "no notification reached the notification server";
    exposed(QStringLiteral("Meeting alert"));
    shoot(4, "alert");

    ASSERT_TRUE(atRest(QStringLiteral("Join now"))) << "the panel has no Join button at rest: "
                                                    << QJsonDocument(widget(QStringLiteral("Join now"))).toJson(QJsonDocument::Compact).toStdString();
    const QJsonObject join = widget(QStringLiteral("Join now"));
    clickAt(join);
    EXPECT_TRUE(E2EWorld::waitFor(
        [] {
            const QStringList opened = world->browserOpened();
            return std::any_of(opened.cbegin(), opened.cend(), [](const QString &url) {
                return url.startsWith(QLatin1String("https://meet.google.com/std-upnow-xyz"));
            });
        },
        15s))
        << "Join opened: " << world->browserOpened().join(u' ').toStdString() << "\nbutton: "
        << QJsonDocument(join).toJson(QJsonDocument::Compact).toStdString() << "\npointer: "
        << run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}).toStdString() << "\npanel now: "
        << QJsonDocument(panel()).toJson(QJsonDocument::Compact).toStdString();
}

// 5. In the popup, typing a word of the edit finds the note; Ask answers
// from the AI server in the answer card.
TEST_F(EndToEnd, Step5_SearchInThePopupFindsTheEdit)
{
    openPopup();
    ASSERT_TRUE(clickWhenShown(QStringLiteral("Search meetings and notes"))) << "the popup has no search field";
    ASSERT_TRUE(focused(QStringLiteral("Search meetings and notes"))) << "the click into the search field gave it no keyboard";
    type(editedWord);
    const QString hitRow = QStringLiteral("Search results/Design review");
    const bool found = E2EWorld::waitFor([&] { return widget(hitRow).value(QStringLiteral("visible")).toBool(); }, 15s);
    shoot(5, "search");
    EXPECT_EQ(widget(QStringLiteral("Search meetings and notes")).value(QStringLiteral("text")).toString(), editedWord)
        << "the typed query did not reach the field";
    ASSERT_TRUE(found) << "no hit row; hits: "
                       << QJsonDocument(state().value(QStringLiteral("searchHits")).toArray()).toJson().toStdString();
    EXPECT_TRUE(state().value(QStringLiteral("searchHits")).toArray().contains(QStringLiteral("Design review")));
}

TEST_F(EndToEnd, Step5_AskAnswersFromTheAIInTheAnswerCard)
{
    ASSERT_TRUE(popupShown()) << "the popup closed after the search";
    const int chatsBefore = world->ai.chatCount();
    ASSERT_TRUE(clickWhenShown(QStringLiteral("Ask Kavri to answer from these results"), 5s)) << "no Ask button";
    const auto answerText = [] { return widget(QStringLiteral("Search results/Answer")).value(QStringLiteral("text")).toString(); };
    const bool answered = E2EWorld::waitFor([&] { return answerText().contains(QStringLiteral("Agree the launch date")); }, 20s);
    shoot(5, "answer");
    EXPECT_TRUE(answered) << "answer card: " << answerText().toStdString() << "\nmodel: "
                          << QJsonDocument(state().value(QStringLiteral("answer")).toObject()).toJson().toStdString();
    EXPECT_GT(world->ai.chatCount(), chatsBefore);
    closePopup();
    EXPECT_FALSE(popupShown());
}

// 6. Slack connects through the relay in the browser; sharing the note goes
// through the share window.
TEST_F(EndToEnd, Step6_SlackConnectsThroughTheRelay)
{
    world->probe(QStringLiteral("signInWithSlack"));
    ASSERT_TRUE(E2EWorld::waitFor(
        [] { return !state().value(QStringLiteral("slackAccount")).toString().isEmpty(); }, 30s))
        << "Slack did not connect; opened: " << world->browserOpened().join(u' ').toStdString();
    shoot(6, "slack-connected");
}

TEST_F(EndToEnd, Step6_ShareTheNoteToSlack)
{
    openPopup();
    // The note opens from the next meeting's card, or from its row further down the day.
    const QString readNote = QStringLiteral("Design review/Read note");
    if (widget(readNote).value(QStringLiteral("visible")).toBool())
        clickWhenShown(readNote);
    else
        ASSERT_TRUE(clickWhenShown(QStringLiteral("Design review"))) << "no agenda row for the meeting";
    const QString shareButton = QStringLiteral("Share to Slack…");
    const bool noteShown = E2EWorld::waitFor([&] { return widget(shareButton).value(QStringLiteral("visible")).toBool(); }, 10s);
    world->probe(QStringLiteral("reveal"), {shareButton});
    shoot(6, "note");
    ASSERT_TRUE(noteShown) << "the opened note shows no share button; row: "
                           << QJsonDocument(widget(QStringLiteral("Design review"))).toJson(QJsonDocument::Compact).toStdString()
                           << "\nbutton: " << QJsonDocument(widget(shareButton)).toJson(QJsonDocument::Compact).toStdString();
    // The button may sit below the popup's fold: pressed like a keyboard user would.
    ASSERT_TRUE(world->probe(QStringLiteral("click"), {shareButton}).toBool());

    const QString to = QStringLiteral("To:");
    ASSERT_TRUE(clickWhenShown(to)) << "no share window; windows: " << world->probe(QStringLiteral("windows")).toString().toStdString();
    ASSERT_TRUE(focused(to)) << "the click into the recipient field gave it no keyboard: "
                             << QJsonDocument(widget(to)).toJson(QJsonDocument::Compact).toStdString();
    type(QStringLiteral("general"));
    ASSERT_TRUE(E2EWorld::waitFor([&] { return widget(to).value(QStringLiteral("text")).toString() == QStringLiteral("general"); }, 5s))
        << "the recipient search did not take the typing";
    key(QStringLiteral("Return"));
    const auto sendReady = [] {
        const QJsonObject send = widget(QStringLiteral("Send"));
        return send.value(QStringLiteral("visible")).toBool() && send.value(QStringLiteral("enabled")).toBool();
    };
    ASSERT_TRUE(E2EWorld::waitFor(sendReady, 5s)) << "no channel was picked";
    shoot(6, "share-window");
    ASSERT_TRUE(atRest(QStringLiteral("Send")));
    clickAt(widget(QStringLiteral("Send")));
    ASSERT_TRUE(E2EWorld::waitFor([] { return world->slack.count(QStringLiteral("chat.postMessage")) == 1; }, 15s))
        << "Slack received no message; button: " << QJsonDocument(widget(QStringLiteral("Send"))).toJson(QJsonDocument::Compact).toStdString()
        << "\nwindows: " << world->probe(QStringLiteral("windows")).toString().toStdString();
    const QJsonObject body = FakeSlackServer::jsonBody(world->slack.requests(QStringLiteral("chat.postMessage")).first());
    EXPECT_EQ(body.value(QStringLiteral("channel")).toString(), QStringLiteral("C0GENERAL"));
    EXPECT_TRUE(body.value(QStringLiteral("text")).toString().contains(QStringLiteral("Design review")));
    EXPECT_TRUE(body.value(QStringLiteral("text")).toString().contains(editedWord)) << "the shared note is not the edited one";
    EXPECT_TRUE(E2EWorld::waitFor([] { return widget(QStringLiteral("Shared to Slack.")).value(QStringLiteral("visible")).toBool(); }, 10s));
    shoot(6, "shared");
    world->probe(QStringLiteral("click"), {QStringLiteral("Done")});
    closePopup();
}

// 7. Settings from the tray menu; "show next meeting" off empties the tray
// title; sign-out leaves none of the account's files.
TEST_F(EndToEnd, Step7_SettingsFromTheTrayMenu)
{
    world->clickMenuRow(3);
    const bool shown =
        E2EWorld::waitFor([] { return widget(QStringLiteral("settingsWindow")).value(QStringLiteral("visible")).toBool(); }, 10s);
    exposed(QStringLiteral("settingsWindow"));
    shoot(7, "settings");
    ASSERT_TRUE(shown) << "windows: " << world->probe(QStringLiteral("windows")).toString().toStdString();
    ASSERT_TRUE(atRest(QStringLiteral("Show the next meeting's time and title")))
        << "the settings show no \"show next meeting\" switch";
    const QJsonObject toggle = widget(QStringLiteral("Show the next meeting's time and title"));
    EXPECT_TRUE(toggle.value(QStringLiteral("checked")).toBool());
    const auto showsAMeeting = [] {
        const QString label = world->itemProperty(QStringLiteral("XAyatanaLabel")).toString() + u' ' + title();
        return label.contains(QStringLiteral("Standup")) || label.contains(QStringLiteral("Design review"));
    };
    ASSERT_TRUE(showsAMeeting()) << "tray title: " << title().toStdString();
    clickAt(toggle);
    EXPECT_TRUE(E2EWorld::waitFor(
        [] { return !widget(QStringLiteral("Show the next meeting's time and title")).value(QStringLiteral("checked")).toBool(); }, 5s))
        << "the click did not turn the switch off";
    EXPECT_TRUE(E2EWorld::waitFor([&] { return !showsAMeeting(); }, 10s)) << "tray title: " << title().toStdString();
    shoot(7, "next-meeting-off");
}

TEST_F(EndToEnd, Step7_SignOutRemovesEveryFileOfTheAccount)
{
    ASSERT_TRUE(state().value(QStringLiteral("signedIn")).toBool());
    const QStringList before = filesUnder(world->supportDirectory());
    EXPECT_FALSE(before.isEmpty());
    world->probe(QStringLiteral("signOutGoogle"));
    ASSERT_TRUE(E2EWorld::waitFor([] { return !state().value(QStringLiteral("signedIn")).toBool(); }, 15s));
    EXPECT_TRUE(E2EWorld::waitFor([] { return iconName().contains(QStringLiteral("exclamationmark")); }, 10s));
    // The search index stays open as a file, emptied of the account's documents.
    const auto accountFiles = [] {
        QStringList files = filesUnder(world->supportDirectory());
        files.removeIf([](const QString &name) { return name.startsWith(QLatin1String("search.sqlite")); });
        return files;
    };
    const bool gone = E2EWorld::waitFor([&] { return accountFiles().isEmpty(); }, 10s);
    shoot(8, "signed-out");
    EXPECT_TRUE(gone) << "left after sign-out: " << accountFiles().join(u' ').toStdString()
                      << "\n(before: " << before.join(u' ').toStdString() << ")";
    world->probe(QStringLiteral("search"), {editedWord});
    EXPECT_FALSE(E2EWorld::waitFor([] { return !state().value(QStringLiteral("searchHits")).toArray().isEmpty(); }, 2s))
        << "the index still finds the signed-out account's note";
    EXPECT_EQ(world->terminate(), 0);
}
