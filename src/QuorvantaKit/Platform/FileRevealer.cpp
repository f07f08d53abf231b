/*
 * Asks the file manager over D-Bus to show the path, and opens the containing folder instead when
 * there is no session bus or the call fails. The call is asynchronous, so reveal returns before
 * its outcome is known.
 */
#include "Platform/FileRevealer.h"

#include "Support/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileRevealer {

namespace {
void openFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("reveal.failed"));
}
} // namespace

void reveal(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems expects a list of file URIs, not plain paths, and a startup id as its second
    // argument.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    // Answered later: the file manager may have to start first.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    // The path is captured by value because reveal has returned by the time this runs.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher *w) {
        if (w->isError())
            openFolder(path);
        // The watcher has no parent to free it, and it is still emitting its signal here, so
        // deletion waits for the event loop.
        w->deleteLater();
    });
}

} // namespace FileRevealer
