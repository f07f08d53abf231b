// The alerts on a real desktop (tests/desktop/with-panel.sh --notifications
// starts Xvfb, openbox and mate-notification-daemon):
// a click on a notification's Join button reaches the app and opens the
// link, and an alert panel leaves the keyboard with the window the user
// works in until it is clicked.
#include "Alerts/SystemNotifier.h"
#include "Views/Alerts/AlertPanelController.h"
#include "Views/Alerts/AlertWindow.h"
#include "Presentation/MeetingCount.h"

#include "testkit/AwaitTask.h"
#include "testkit/RecordingBrowser.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace DesktopAlertsTestCases {

using namespace QuorvantaTest;

namespace {

bool onDesktop() { return qEnvironmentVariableIntValue("QV_DESKTOP_TEST") == 1 && qgetenv("QT_QPA_PLATFORM") == "xcb"; }

// Runs a tool and gives its standard output, trimmed; empty when it failed.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString activeWindow() { return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}); }

void screenshot(const QString &name, const QRect &area)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QStringLiteral("-crop"), crop, dir + u'/' + name});
}

Meeting meeting()
{
    Meeting m;
    m.id = QStringLiteral("desk");
    m.title = QStringLiteral("Weekly product sync");
    m.start = QDateTime::currentDateTimeUtc().addSecs(120);
    m.end = m.start.addSecs(1800);
    m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    return m;
}

TEST(DesktopAlerts, JoinButtonOfTheNotificationOpensTheLink)
{
    if (!onDesktop())
        GTEST_SKIP() << "runs on the test desktop (tests/desktop/with-panel.sh --notifications)";
    auto browser = std::make_shared<RecordingBrowser>();
    SystemNotifier::Dependencies deps;
    deps.server = std::make_shared<NotificationServer>(QDBusConnection::sessionBus());
    deps.browser = browser;
    deps.meetingCountLabel = &MeetingCount::label;
    SystemNotifier notifier(std::move(deps));
    notifier.setUp();
    notifier.postNotification(meeting(), QStringLiteral("Ask about the Q3 roadmap."), false);

    QString window;
    ASSERT_TRUE(spinUntil([&] {
        window = run(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^Notification$")});
        return !window.isEmpty();
    })) << "the server showed no notification";
    window = window.split(u'\n').first();
    // Let it finish sliding in, then read where it is.
    QTest::qWait(500);
    QMap<QString, int> geometry;
    for (const QString &line : run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(u'\n')) {
        const QStringList pair = line.split(u'=');
        if (pair.size() == 2)
            geometry.insert(pair[0], pair[1].toInt());
    }
    const QRect frame(geometry.value("X"), geometry.value("Y"), geometry.value("WIDTH"), geometry.value("HEIGHT"));
    ASSERT_TRUE(frame.isValid());
    screenshot(QStringLiteral("desktop-notification-join.png"), frame.adjusted(-8, -8, 8, 8));

    // This server draws the one button ("Join"; the default action is a click on the body) at the bottom right.
    const QPoint join(frame.right() - 62, frame.bottom() - 27);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(join.x()),
                                                  QString::number(join.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(spinUntil([&] { return !browser->opened.isEmpty(); }));
    EXPECT_EQ(browser->opened.first(), *meeting().joinURL);
}

TEST(DesktopAlerts, PanelLeavesTheKeyboardWithTheFocusedWindowUntilClicked)
{
    if (!onDesktop())
        GTEST_SKIP() << "runs on the test desktop (tests/desktop/with-panel.sh)";
    QWidget work;
    work.setWindowTitle(QStringLiteral("Work"));
    auto *editor = new QLineEdit(&work);
    (new QVBoxLayout(&work))->addWidget(editor);
    work.resize(500, 300);
    work.move(100, 400);
    work.show();
    work.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work));
    editor->setFocus();
    const QString workID = QString::number(work.winId());
    ASSERT_TRUE(spinUntil([&] { return activeWindow() == workID; }));

    int dismissals = 0;
    AlertPanelController panels;
    panels.show(meeting(), QStringLiteral("Ask about the Q3 roadmap."), [] {}, [] {}, [] {}, [&] { ++dismissals; });
    AlertWindow *panel = panels.panel(QStringLiteral("desk"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QTest::qWait(800);
    EXPECT_EQ(activeWindow(), workID) << "the panel took the keyboard";
    EXPECT_TRUE(work.isActiveWindow());
    QTest::keyClicks(editor, QStringLiteral("typed"));
    EXPECT_EQ(editor->text(), QStringLiteral("typed"));
    screenshot(QStringLiteral("desktop-alert-panel.png"), panel->frameGeometry().adjusted(-10, -10, 10, 10));

    // A click on the card hands it the keyboard: Escape then reaches the panel.
    const QPoint onCard = panel->mapToGlobal(QPoint(200, 60));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(onCard.x()),
                                                  QString::number(onCard.y()), QStringLiteral("click"), QStringLiteral("1")});
    const QString panelID = QString::number(panel->winId());
    ASSERT_TRUE(spinUntil([&] { return activeWindow() == panelID; })) << "the clicked panel did not take the keyboard";
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(spinUntil([&] { return dismissals == 1; }));
    EXPECT_EQ(editor->text(), QStringLiteral("typed"));
}

} // namespace

} // namespace DesktopAlertsTestCases
