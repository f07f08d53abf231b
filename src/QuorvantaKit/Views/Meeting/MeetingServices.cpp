/*
 * Supplies the meeting views' outside services. resolved() copies the set and fills its gaps, so
 * views can call openMap or prefetchPlace without caring what their creator provided.
 */
#include "Views/Meeting/MeetingServices.h"

#include "Services/Places/MapOpener.h"
#include "Services/Places/PlaceResolver.h"

#include <QClipboard>
#include <QGuiApplication>

MeetingServices MeetingServices::system()
{
    MeetingServices services;
    services.browser = BrowserOpener::system();
    services.openMap = [](const QString &place) { MapOpener::open(place); };
    // The shared resolver is looked up when a place is prefetched, not when the services are put
    // together.
    services.prefetchPlace = [](const QString &place) { PlaceResolver::shared()->prefetch(place); };
    services.clipboard = QGuiApplication::clipboard();
    return services;
}

MeetingServices MeetingServices::resolved() const
{
    MeetingServices out = *this;
    if (!out.browser)
        out.browser = BrowserOpener::system();
    else
        out.browser = BrowserOpener::webOnly(out.browser);
    if (!out.openMap)
        out.openMap = [](const QString &place) { MapOpener::open(place); };
    if (!out.prefetchPlace)
        out.prefetchPlace = [](const QString &place) { PlaceResolver::shared()->prefetch(place); };
    // The clipboard belongs to the application, so this pointer is not owned and needs a running
    // QGuiApplication.
    if (!out.clipboard)
        out.clipboard = QGuiApplication::clipboard();
    return out;
}

bool MeetingServices::openLink(const QUrl &url) const
{
    // Lets services that never went through resolved() open links too.
    const auto opener = browser ? browser : BrowserOpener::system();
    return opener->open(url);
}
