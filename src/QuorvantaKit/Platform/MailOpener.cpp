/*
 * Hands a link to the desktop only after checking that it is a mailto URL with an acceptable
 * recipient; for anything else open returns false without asking the desktop.
 */
#include "Platform/MailOpener.h"

#include <QDesktopServices>

MailOpener::~MailOpener() = default;

bool MailOpener::isMailAddress(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("mailto"))
        return false;
    // "mailto://host/..." is no mail address: a handler might read it as a host.
    if (url.hasFragment() || !url.authority().isEmpty())
        return false;
    const QString recipient = url.path(QUrl::FullyDecoded);
    if (recipient.isEmpty() || !recipient.contains(QLatin1Char('@')))
        return false;
    for (const QChar c : recipient)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

namespace {
class DesktopMailOpener final : public MailOpener {
public:
    bool open(const QUrl &url) override
    {
        if (!isMailAddress(url))
            return false;
        return QDesktopServices::openUrl(url);
    }
};
} // namespace

std::shared_ptr<MailOpener> MailOpener::system()
{
    static const auto opener = std::make_shared<DesktopMailOpener>();
    return opener;
}
