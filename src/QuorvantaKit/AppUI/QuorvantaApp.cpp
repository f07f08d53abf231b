#include "AppUI/QuorvantaApp.h"

#include "Alerts/AlertSurface.h"
#include "App/AppActions.h"
#include "AppUI/ApplicationAccessible.h"
#include "AppUI/AppDelegate.h"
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QuorvantaApp {

namespace {

const char *const usage =
    "Usage: quorvanta [--help | --version]\n"
    "\n"
    "Quorvanta lives in the system tray of a graphical desktop session (X11 or\n"
    "Wayland) and prepares you for the day's meetings. Starting it again while\n"
    "it runs opens the running copy's popup.\n"
    "\n"
    "Options:\n"
    "  --help       Show this help and exit.\n"
    "  --version    Print the version and build number and exit.\n"
    "\n"
    "Files:\n"
    "  ${XDG_CONFIG_HOME:-~/.config}/com.tarvel.quorvanta.conf\n"
    "      The settings (an INI file, keys in its [General] section). A Google\n"
    "      client of your own is set there as oauth.google.clientID; quit\n"
    "      Quorvanta before editing the file.\n"
    "  ${XDG_DATA_HOME:-~/.local/share}/com.tarvel.quorvanta/\n"
    "      Notes and other records.\n"
    "  ${XDG_STATE_HOME:-~/.local/state}/Quorvanta/\n"
    "      The log.\n"
    "\n"
    "Keyring (Secret Service):\n"
    "  The client secret of your own Google client is the item with the\n"
    "  attributes service com.tarvel.quorvanta.credentials and account\n"
    "  google.clientSecret.\n"
    "\n"
    "See quorvanta(1).\n";

constexpr int noSessionExit = 1;

void sayNoSession(const QByteArray &display)
{
    if (display.isEmpty())
        std::fprintf(stderr, "Quorvanta needs a graphical desktop session (X11 or Wayland), and none was found.\n");
    else
        std::fprintf(stderr, "Quorvanta needs a graphical desktop session (X11 or Wayland), and could not reach "
                             "the display \"%s\".\n", display.constData());
    std::fprintf(stderr, "Start it from your desktop, or from a terminal inside one. Run quorvanta --help for more.\n");
}

// Qt ends the process (abort) when no platform plugin can start: with no
// display to connect to, or one that does not answer. While the application
// object is made, that end is replaced by a plain message and an ordinary
// exit; the platform's own warnings about it are kept back until the start
// succeeds, as they only repeat the message in less helpful words.
QtMessageHandler previousHandler = nullptr;
QList<std::tuple<QtMsgType, QByteArray, QString>> *heldPlatformWarnings = nullptr;

void startupMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        sayNoSession(qgetenv("WAYLAND_DISPLAY").isEmpty() ? qgetenv("DISPLAY") : qgetenv("WAYLAND_DISPLAY"));
        std::fflush(stderr);
        std::_Exit(noSessionExit);
    }
    const QByteArray category(context.category ? context.category : "");
    if (heldPlatformWarnings && type != QtFatalMsg && category.startsWith("qt.qpa")) {
        heldPlatformWarnings->append({type, category, message});
        return;
    }
    previousHandler(type, context, message);
}

} // namespace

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
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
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

    // Nothing to show the app on: said plainly, before Qt tries every platform plugin.
    const bool platformChosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
        || std::any_of(argv + 1, argv + argc, [](const char *arg) { return std::strcmp(arg, "-platform") == 0; });
    if (!platformChosen && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        sayNoSession({});
        return noSessionExit;
    }

    // In a Wayland session with XWayland the app runs on X11: only there can
    // an alert panel appear where it belongs without taking the keyboard.
    // Asked for through the variable Qt reads, which is taken back once the
    // platform is loaded, so that the programs the app starts (a browser)
    // make their own choice.
    const std::optional<QByteArray> platform = AlertSurface::startPlatform(
        platformChosen, qEnvironmentVariable("XDG_SESSION_TYPE"), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"),
        !qEnvironmentVariableIsEmpty("DISPLAY"));
    if (platform)
        qputenv("QT_QPA_PLATFORM", *platform);

    FreedMemory::tuneAllocator();
    FreedMemory::keepRegularExpressionsInterpreted();
    // Other processes may send descriptors on the bus: room for them, within what each connection may hold.
    BusConnectionWatch::raiseDescriptorLimit();
    QList<std::tuple<QtMsgType, QByteArray, QString>> held;
    heldPlatformWarnings = &held;
    previousHandler = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    if (platform)
        qunsetenv("QT_QPA_PLATFORM");
    qInstallMessageHandler(previousHandler);
    heldPlatformWarnings = nullptr;
    for (const auto &[type, category, message] : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        previousHandler(type, context, message);
    }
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
