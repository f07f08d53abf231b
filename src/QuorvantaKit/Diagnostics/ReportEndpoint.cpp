/*
 * Splits the endpoint text into an address without credentials and a separate key, accepting HTTPS
 * or, for the loopback interface, plain HTTP.
 */
#include "Diagnostics/ReportEndpoint.h"

#include <QHostAddress>

std::optional<ReportEndpoint> ReportEndpoint::parse(const QString &dsn)
{
    const QString text = dsn.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        // A host name gives a null address here, so a name other than localhost is refused without
        // a lookup.
        const QHostAddress address(url.host());
        const bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                              (!address.isNull() && address.isLoopback());
        if (!loopback)
            return std::nullopt;
    } else if (scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    ReportEndpoint endpoint;
    // Taken before the user information is cleared, which would leave it empty.
    endpoint.key = url.userName();
    url.setUserInfo(QString());
    url.setFragment(QString());
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    endpoint.url = url;
    return endpoint;
}
