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

    // The desktop's default browser (QDesktopServices) behind webOnly(): only
    // http and https addresses are opened. Call it on the main thread.
    static std::shared_ptr<BrowserOpener> system();

    // An opener that hands `inner` only valid http and https addresses. Any
    // other link (file:, smb:, a custom scheme, a link without a host) opens
    // nothing and is logged with its scheme only; open() then returns false so
    // the caller can tell the user nothing happened. Links come from whoever
    // wrote a calendar invitation, so every outside link goes through here.
    static std::shared_ptr<BrowserOpener> webOnly(std::shared_ptr<BrowserOpener> inner);

    // Whether a link is one webOnly() hands over.
    static bool isWebLink(const QUrl &url);
};
