#include "App/UI/QuorvantaApp.h"

#include "App/AppActions.h"
#include "App/UI/ApplicationAccessible.h"
#include "App/UI/AppDelegate.h"
#include "Diagnostics/CrashReporter.h"
#include "Platform/FreedMemory.h"
#include "Platform/SingleInstance.h"
#include "Support/AppInfo.h"
#include "Support/Log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace QuorvantaApp {

int main(int argc, char **argv)
{
    // Answered without a display or a session bus: packaging checks and
    // scripts ask it of a freshly installed copy.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Quorvanta %s\n", qPrintable(AppInfo::version()));
            return 0;
        }
    }

    FreedMemory::tuneAllocator();
    QApplication app(argc, argv);
    Q_ASSERT(QThread::currentThread() == app.thread());
    // Before a screen reader first asks: the tray popup is among the app's windows.
    ApplicationAccessible::install();
    QApplication::setApplicationName(QStringLiteral("Quorvanta"));
    const QString identifier = AppInfo::bundleIdentifier().value_or(QStringLiteral("com.tarvel.quorvanta"));
    QGuiApplication::setDesktopFileName(identifier);
    // The app lives in the tray: closing its popup or a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before anything of this run is written: a second start only forwards.
    SingleInstance instance(QDBusConnection::sessionBus(), identifier);
    if (instance.claim() == SingleInstance::Outcome::forwarded)
        return 0;
    QObject::connect(&instance, &SingleInstance::activationRequested, &app,
                     [] { AppActions::call(AppActions::openPopover); });
    // Without its name on the bus a later start would run beside this one on
    // the same files: the app ends, saying why, rather than live on without it.
    QObject::connect(&instance, &SingleInstance::connectionLost, &app, [] {
        Log::shared().write(Log::Level::error, Log::Category::app, QStringLiteral("instance.bus_lost"),
                            QStringLiteral("The session bus connection was lost; quitting so that no second copy runs"));
        std::fprintf(stderr, "Quorvanta: the session bus connection was lost; quitting so that no second copy runs.\n");
        CrashReporter::noteExitReason(QStringLiteral("bus_lost"));
        QCoreApplication::quit();
    });

    AppDelegate delegate(AppDelegate::standard());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    app.exec();
    return 0;
}

} // namespace QuorvantaApp
