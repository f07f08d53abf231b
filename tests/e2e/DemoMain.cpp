// The demo (`scripts/run --demo`): the application on the user's own desktop
// with a sample day, its outside services played by the test kit's fake
// servers in this process. The app is the end-to-end test build of the
// shipped executable (quorvanta_e2e_app), started signed in to Google and
// Slack with its secrets kept in memory, in a home folder of its own. When
// the app quits (or this program is interrupted), its home is removed and the
// servers stop. The app may restart itself (Settings → General → "Restart
// Now" after a change of language): the demo adopts the new app, which the
// old one left to run on its own, and goes on until that one quits. Nothing
// of it is installed or packaged.

#include "DemoDay.h"
#include "E2EWorld.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

void say(const QString &text) { std::fprintf(stdout, "%s\n", qPrintable(text)); std::fflush(stdout); }

// A child of this program that runs `app`, or is about to (the app's restart
// is a shell that waits a moment, then runs the app): one the app started on
// its own before it quit, which came to this program as the orphans' reaper.
// 0 when there is none.
pid_t adoptedApp(const QString &app)
{
    const QByteArray wanted = QFile::encodeName(app);
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces, so the fields follow its last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toLong() != self || fields.at(0) == "Z")
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        if (cmdline.readAll().split('\0').contains(wanted))
            return pid;
    }
    return 0;
}

// Whether the adopted process `pid` has ended (and is reaped); its exit code in `code`.
bool adoptedEnded(pid_t pid, int *code)
{
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0)
        return false;
    *code = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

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

    // The app's restart starts the new app detached, and quits: the new one
    // comes to this program rather than to the system, so the demo can wait
    // for it and keep its home and servers while it runs.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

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

    // The app the demo runs now: the world's, or the one it restarted as.
    pid_t adopted = 0;
    int code = 0;
    bool worldEnded = false;
    const auto nextApp = [&] {
        adopted = adoptedApp(world.installedApp());
        if (adopted)
            say(QStringLiteral("The app restarts itself (process %1); the demo goes on.").arg(adopted));
        else
            app.quit();
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (!worldEnded) {
            if (stopRequested)
                world.terminate(10s);
            if (world.isRunning())
                return;
            worldEnded = true;
            code = world.terminate();
            nextApp();
            return;
        }
        if (!adopted)
            return;
        if (stopRequested) {
            watch.stop();
            ::kill(adopted, SIGTERM);
            bool ended = false;
            for (int tick = 0; tick < 100 && !ended; ++tick) {
                ended = adoptedEnded(adopted, &code);
                if (!ended)
                    ::usleep(100000);
            }
            if (!ended) {
                ::kill(adopted, SIGKILL);
                ::waitpid(adopted, nullptr, 0);
                code = -1;
            }
            adopted = 0;
            app.quit();
            return;
        }
        if (adoptedEnded(adopted, &code))
            nextApp();
    });
    watch.start(200);
    app.exec();

    if (code != 0 && !stopRequested)
        say(QStringLiteral("The app ended with %1; the end of its log:\n%2").arg(code).arg(world.logTail(20)));
    // The world takes its home folder and its servers with it.
    made.reset();
    say(QStringLiteral("Demo ended: its home folder and servers are gone."));
    return 0;
}
