// The signed-in application for the desktop checks (tests/desktop/desktop-checks.sh):
// the end-to-end test build of the executable, signed in ahead, against the
// test kit's fake servers, with one meeting on the calendar, "Design review",
// MINUTES from now with a join link. Prints "READY <pid> <log>" once the app
// answers on the session bus, then runs until STOP_FILE exists or the app
// ends, and prints "EXIT <code>". PLATFORM is the app's Qt platform ("xcb",
// "wayland"; "-" for Qt's own choice).
//   desktop_world STOP_FILE MINUTES [PLATFORM]

#include "E2EWorld.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// The app has claimed its name and its test probe answers.
bool answers()
{
    const QString name = QStringLiteral("com.tarvel.quorvanta");
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(name).value())
        return false;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(name, QStringLiteral("/E2E"), QStringLiteral("com.tarvel.quorvanta.E2E"), QStringLiteral("state"));
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        say(QStringLiteral("usage: desktop_world STOP_FILE MINUTES [PLATFORM]"));
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    const QString stopFile = QString::fromLocal8Bit(argv[1]);
    const int minutes = QString::fromLocal8Bit(argv[2]).toInt();

    E2EWorld world(QStringLiteral(QV_E2E_APP), QStringLiteral(QV_E2E_BROWSER));
    if (argc > 3)
        world.platform = QString::fromLocal8Bit(argv[3]) == QLatin1String("-") ? QString() : QString::fromLocal8Bit(argv[3]);
    world.setEvents(QJsonArray{E2EWorld::event(QStringLiteral("design-review"), QStringLiteral("Design review"),
                                               QDateTime::currentDateTimeUtc().addSecs(minutes * 60), 30,
                                               QStringLiteral("https://meet.google.com/abc-defg-hij"))});
    world.signInAhead();
    world.start();
    if (!E2EWorld::waitFor([&world] { return !world.isRunning() || stopRequested || answers(); }, 60s) || !world.isRunning()
        || stopRequested) {
        say(QStringLiteral("FAIL the app did not come up:\n") + world.logTail());
        world.terminate(10s);
        return 1;
    }
    say(QStringLiteral("READY %1 %2").arg(world.pid()).arg(world.logPath()));

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (stopRequested || QFile::exists(stopFile) || !world.isRunning())
            app.quit();
    });
    watch.start(100);
    app.exec();
    const bool ended = !world.isRunning();
    const int code = world.terminate(10s);
    say(QStringLiteral("EXIT %1%2").arg(code).arg(ended ? QStringLiteral(" (the app ended)") : QString()));
    if (code != 0)
        say(world.logTail(20));
    return 0;
}
