/*
 * Maps a link's host to a service through an ordered table of domains, and converts a service to
 * and from its stored text and its display name. The numeric value of the enum ties these
 * together, because it is the index into the table of stored texts. A new service therefore needs
 * matching changes in the enum, that table, the list of cases and the display names.
 */
#include "Models/MeetingProvider.h"

#include <QCoreApplication>

namespace {

struct HostRow {
    const char *domain;
    MeetingProvider::Value provider;
};

// Tried in order; a host matches a row when it is the domain or a subdomain of it.
constexpr HostRow hostRows[] = {
    {"meet.google.com", MeetingProvider::googleMeet},
    {"zoom.us", MeetingProvider::zoom},
    {"zoomgov.com", MeetingProvider::zoom},
    {"teams.microsoft.com", MeetingProvider::teams},
    {"teams.live.com", MeetingProvider::teams},
    {"webex.com", MeetingProvider::webex},
    {"chime.aws", MeetingProvider::chime},
    {"slack.com", MeetingProvider::slack},
};

// Indexed by the enum's value, so the order must follow its declaration: zoom is 1, and entry 1 is
// "zoom".
constexpr const char *rawValues[] = {"googleMeet", "zoom", "teams", "webex", "chime", "slack", "other"};

// The dot before the suffix is what makes a subdomain: "us.zoom.us" matches "zoom.us", while
// "notzoom.us" has a "t" there and does not. The size test comes first so that the index cannot be
// negative.
bool isDomainOrSubdomain(const QString &host, QLatin1String domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.endsWith(domain) && host.at(host.size() - domain.size() - 1) == u'.';
}

} // namespace

MeetingProvider::MeetingProvider(const QUrl &url) : m_value(other)
{
    // A link without a host gives an empty text, which matches no row and leaves `other`.
    const QString host = url.host().toLower();
    for (const HostRow &row : hostRows) {
        if (isDomainOrSubdomain(host, QLatin1String(row.domain))) {
            m_value = row.provider;
            return;
        }
    }
}

std::optional<MeetingProvider> MeetingProvider::fromRawValue(const QString &raw)
{
    for (const MeetingProvider provider : allCases()) {
        if (raw == QLatin1String(rawValues[provider.value()]))
            return provider;
    }
    return std::nullopt;
}

const std::array<MeetingProvider, 7> &MeetingProvider::allCases()
{
    static const std::array<MeetingProvider, 7> cases = {googleMeet, zoom, teams, webex, chime, slack, other};
    return cases;
}

QString MeetingProvider::rawValue() const
{
    return QString::fromLatin1(rawValues[m_value]);
}

QString MeetingProvider::name() const
{
    switch (m_value) {
    case googleMeet:
        return QStringLiteral("Google Meet");
    case zoom:
        return QStringLiteral("Zoom");
    case teams:
        return QStringLiteral("Teams");
    case webex:
        return QStringLiteral("Webex");
    case chime:
        return QStringLiteral("Chime");
    case slack:
        return QStringLiteral("Slack");
    case other:
        break;
    }
    return QCoreApplication::translate("MeetingProvider", "Video call");
}
