/*
 * Opens links through a chain of two openers: an outer one that checks the address and an inner
 * one that passes it to the desktop. Both implement the same interface, so a caller cannot tell
 * whether an address was refused or the desktop failed to open it; either way it gets false.
 */
#include "Platform/BrowserOpener.h"

#include "Support/Log.h"

#include <QDesktopServices>

BrowserOpener::~BrowserOpener() = default;

namespace {
class DesktopBrowserOpener final : public BrowserOpener {
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

class WebOnlyBrowserOpener final : public BrowserOpener {
public:
    explicit WebOnlyBrowserOpener(std::shared_ptr<BrowserOpener> inner) : m_inner(std::move(inner)) {}

    bool open(const QUrl &url) override
    {
        if (!BrowserOpener::isWebLink(url)) {
            // The scheme says what was refused; the link itself may carry a
            // path or a token and stays out of the log.
            Log::shared().write(Log::Level::warning, Log::Category::ui, QStringLiteral("link.refused"), std::nullopt,
                                {{QStringLiteral("scheme"), url.scheme().toLower().left(32)},
                                 {QStringLiteral("valid"), url.isValid()}});
            return false;
        }
        // Without an inner opener the result is false, as for a refused link.
        return m_inner && m_inner->open(url);
    }

private:
    std::shared_ptr<BrowserOpener> m_inner;
};
} // namespace

// The host is tested separately because a matching scheme is not enough: "https:page" names no
// host and is refused.
bool BrowserOpener::isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        && !url.host().isEmpty();
}

std::shared_ptr<BrowserOpener> BrowserOpener::webOnly(std::shared_ptr<BrowserOpener> inner)
{
    return std::make_shared<WebOnlyBrowserOpener>(std::move(inner));
}

// Built on the first call and then shared by all callers; the desktop opener is reachable only
// through the check.
std::shared_ptr<BrowserOpener> BrowserOpener::system()
{
    static const auto opener = webOnly(std::make_shared<DesktopBrowserOpener>());
    return opener;
}
