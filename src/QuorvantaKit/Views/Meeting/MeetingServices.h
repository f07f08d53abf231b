#pragma once

#include "Platform/BrowserOpener.h"

#include <QString>

#include <functional>
#include <memory>

class QClipboard;

// What the meeting views reach outside themselves: the browser (always behind
// BrowserOpener::webOnly, so only http and https links leave the app), the
// map opener, the place prefetch and the clipboard. The default is the
// desktop's; tests give fakes.
struct MeetingServices {
    std::shared_ptr<BrowserOpener> browser;
    std::function<void(const QString &place)> openMap;
    std::function<void(const QString &place)> prefetchPlace;
    QClipboard *clipboard = nullptr;

    // The desktop's browser, MapOpener, PlaceResolver and clipboard.
    static MeetingServices system();
    // These services with every empty one filled from system(), and the
    // browser wrapped so that it takes web links only.
    MeetingServices resolved() const;
    // Opens a web link; false (and logged) for anything else.
    bool openLink(const QUrl &url) const;
};
