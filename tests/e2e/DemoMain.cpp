// The demo (`scripts/run --demo`): the application on the user's own desktop
// with a sample day, its outside services played by the test kit's fake
// servers in this process. The app is the end-to-end test build of the
// shipped executable (quorvanta_e2e_app), started signed in to Google and
// Slack with its secrets kept in memory, in a home folder of its own. When
// the app quits (or this program is interrupted), its home is removed and the
// servers stop. Nothing of it is installed or packaged.

#include "DemoDay.h"
#include "E2EWorld.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

void say(const QString &text) { std::fprintf(stdout, "%s\n", qPrintable(text)); std::fflush(stdout); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);

    // A running Quorvanta would take the demo's start as a second start of itself.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (bus && bus->isServiceRegistered(QStringLiteral("com.tarvel.quorvanta")).value()) {
        say(QStringLiteral("Quorvanta is already running on this desktop. Quit it (Quit Quorvanta in its menu), then start the demo again."));
        return 1;
    }

    auto made = std::make_unique<E2EWorld>(QStringLiteral(QV_E2E_APP), QStringLiteral(QV_E2E_BROWSER), E2EWorld::Desktop::user);
    E2EWorld &world = *made;
    DemoDay::furnish(world);
    world.signInAhead();
    world.start();
    if (!world.isRunning()) {
        say(QStringLiteral("The demo's app did not start:\n") + world.logTail());
        return 1;
    }

    say(QStringLiteral("Quorvanta demo: the app with a sample day, its Google, AI, Slack and map services played by servers on this machine."));
    say(QStringLiteral("  Its home folder (settings, notes, log), removed when the demo ends: %1").arg(world.home()));
    say(QStringLiteral("  Servers: Google sign-in %1, Google APIs %2, AI %3, Slack %4, Slack sign-in %5, geocoder %6")
            .arg(world.oauth.http.baseUrl(), world.google.baseUrl(), world.ai.baseUrl(), world.slack.baseUrl(),
                 world.slackRelay.baseUrl(), world.geocoding.baseUrl()));
    say(QStringLiteral("  Its clock is in %1, where it is mid-morning now, so the day's meetings fit in the day.").arg(world.timeZone()));
    say(QStringLiteral("Click Quorvanta's icon in your panel's tray (a desktop without a tray shows its window at once)."));
    say(QStringLiteral("Quit it from its menu, or press Ctrl+C here, to end the demo."));

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (stopRequested)
            world.terminate(10s);
        if (!world.isRunning())
            app.quit();
    });
    watch.start(200);
    app.exec();

    const int code = world.terminate();
    if (code != 0 && !stopRequested)
        say(QStringLiteral("The app ended with %1; the end of its log:\n%2").arg(code).arg(world.logTail(20)));
    // The world takes its home folder and its servers with it.
    made.reset();
    say(QStringLiteral("Demo ended: its home folder and servers are gone."));
    return 0;
}
