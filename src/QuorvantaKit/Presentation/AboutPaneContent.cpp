/*
 * Maps the About tab's state to translated texts and links, keeping nothing between calls, so a
 * result holds just for the arguments given.
 */
#include "Presentation/AboutPaneContent.h"

QString AboutPaneContent::reportingNote(bool enabled, bool running)
{
    if (!enabled)
        return tr("Off. Crashes and errors stay in the local log only.");
    if (running)
        return tr("Helps fix problems quickly. No note, email, or Slack content is sent.");
    return tr("Takes effect the next time Quorvanta starts.");
}

QString AboutPaneContent::testReportTitle(std::optional<bool> sent)
{
    // An absent value means no report was tried yet, which differs from false, a failed one; it
    // must be ruled out before the value is read.
    if (!sent)
        return tr("Send Test Report");
    return *sent ? tr("Test Report Sent") : tr("Couldn't Send");
}

QString AboutPaneContent::copyTitle(bool copied)
{
    return copied ? tr("Copied") : tr("Copy Diagnostics");
}

QString AboutPaneContent::versionText(const QString &version)
{
    return tr("Version %1").arg(version);
}

QString AboutPaneContent::buildText(const QString &build)
{
    return tr("Build %1").arg(build);
}

std::optional<QUrl> AboutPaneContent::siteLink(const QString &site)
{
    // Strict parsing turns malformed text into an invalid URL instead of repairing it. A bare host
    // name still parses, but as a path without host or scheme, so the tests below reject it.
    const QUrl url(site, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    return url;
}

QUrl AboutPaneContent::googlePermissionsURL()
{
    return QUrl(QStringLiteral("https://myaccount.google.com/permissions"));
}
