#include "App/UI/QuorvantaApp.h"

#include "App/AppActions.h"
#include "App/UI/ApplicationAccessible.h"
#include "App/UI/AppDelegate.h"
#include "Diagnostics/CrashReporter.h"
#include "Distribution/UpdateInstaller.h"
#include "Distribution/Updater.h"
#include "Platform/BusConnectionWatch.h"
#include "Platform/FreedMemory.h"
#include "Platform/SingleInstance.h"
#include "Support/AppInfo.h"
#include "Support/AsyncWorker.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QIcon>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QuorvantaApp {

int main(int argc, char **argv)
{
    // Answered without a display or a session bus: packaging checks, scripts
    // and the updater (before it puts a new version in place) ask it of a
    // freshly installed copy.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            const QString line = UpdateInstaller::versionLine(AppInfo::version(), AppInfo::build().toLongLong());
            std::printf("%s\n", qPrintable(line));
            return 0;
        }
    }
    // Run by the old program from its kept copy after an update's swap: starts
    // the new program and goes back to the old bundle if it cannot start.
    if (argc == 5 && std::strcmp(argv[1], "--finish-update") == 0) {
        const UpdateInstaller installer(QString::fromLocal8Bit(argv[2]));
        // A build put back is never offered again: the app's own settings say so.
        installer.finishUpdate(static_cast<pid_t>(std::strtol(argv[3], nullptr, 10)), std::strtoll(argv[4], nullptr, 10),
                               [](qint64 refused) {
                                   UserDefaults defaults(UserDefaults::sharedFilePath());
                                   defaults.set(Updater::refusedBuildKey, refused);
                                   defaults.sync();
                               });
        return 0;
    }

    FreedMemory::tuneAllocator();
    FreedMemory::keepRegularExpressionsInterpreted();
    // Other processes may send descriptors on the bus: room for them, within what each connection may hold.
    BusConnectionWatch::raiseDescriptorLimit();
    QApplication app(argc, argv);
    Q_ASSERT(QThread::currentThread() == app.thread());
    // Before a screen reader first asks: the tray popup is among the app's windows.
    ApplicationAccessible::install();
    QApplication::setApplicationName(QStringLiteral("Quorvanta"));
    const QString identifier = AppInfo::bundleIdentifier().value_or(QStringLiteral("com.tarvel.quorvanta"));
    QGuiApplication::setDesktopFileName(identifier);
    // The app lives in the tray: closing its popup or a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own pool (short jobs: decoding, file work) ends its idle threads soon, as the app's pools do.
    QThreadPool::globalInstance()->setExpiryTimeout(Async::poolThreadExpiryMs);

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
    // Every window (the popup's fallback window, settings, feedback) and the
    // About pane show the app's own icon: the copy the executable carries,
    // else the one the desktop's icon theme has. Set once the tray item's
    // registration went out (the launch above runs first): loading the icon
    // loads the SVG image plugin, which the item's registration does not need,
    // and a window shown before gets the icon when it is set.
    QTimer::singleShot(0, &app, [identifier] {
        const QString iconFile = QStringLiteral(":/quorvanta/") + identifier + QStringLiteral(".svg");
        QApplication::setWindowIcon(QFile::exists(iconFile) ? QIcon(iconFile) : QIcon::fromTheme(identifier));
    });
    app.exec();
    return 0;
}

} // namespace QuorvantaApp
