#include "Platform/BrowserOpener.h"

#include <QDesktopServices>

BrowserOpener::~BrowserOpener() = default;

namespace {
class DesktopBrowserOpener final : public BrowserOpener {
public:
    bool open(const QUrl &url) override
    {
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            return false;
        return QDesktopServices::openUrl(url);
    }
};
} // namespace

std::shared_ptr<BrowserOpener> BrowserOpener::system()
{
    static const auto opener = std::make_shared<DesktopBrowserOpener>();
    return opener;
}
