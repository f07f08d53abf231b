#pragma once

#include <QUrl>

#include <memory>

// Opens a web page in the user's default browser. Tests put a browser of
// their own in its place.
class BrowserOpener {
public:
    virtual ~BrowserOpener();

    // Asks the browser to open the page; false when it could not be handed over.
    virtual bool open(const QUrl &url) = 0;

    // The desktop's default browser (QDesktopServices); only http and https
    // addresses are opened. Call it on the main thread.
    static std::shared_ptr<BrowserOpener> system();
};
