/*
 * Finds a link in a meeting's location text and pairs it with a label for display.
 * LocationLink::from() takes the first link found, drops it when it leads to a video call, and
 * makes the label from the text around it. The host is lowered once there, and both isVideoCall()
 * and isMapLink() rely on that.
 */
#include "Models/LocationLink.h"

#include "Platform/LinkDetector.h"

#include <QRegularExpression>

#include <array>

namespace {

constexpr std::array<const char *, 10> mapHosts = {
    "naver.me", "map.naver.com", "m.map.naver.com", "kko.to", "map.kakao.com",
    "place.map.kakao.com", "maps.app.goo.gl", "maps.google.com", "maps.apple.com", "tmap.life",
};

constexpr std::array<const char *, 9> videoCallHosts = {
    "zoom.us", "meet.google.com", "teams.microsoft.com", "teams.live.com", "webex.com",
    "gotomeeting.com", "whereby.com", "chime.aws", "meet.jit.si",
};

bool isBlankOrPunctuation(QChar c)
{
    return c.isSpace() || c.isPunct();
}

QString trimBlanksAndPunctuation(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlankOrPunctuation(text.at(from)))
        ++from;
    while (to > from && isBlankOrPunctuation(text.at(to - 1)))
        --to;
    return text.sliced(from, to - from);
}

bool isMapLink(const QString &host, const QUrl &url)
{
    for (const char *mapHost : mapHosts) {
        if (host == QLatin1String(mapHost))
            return true;
    }
    if (host.endsWith(QLatin1String("google.com")) || host == QLatin1String("goo.gl"))
        return url.path(QUrl::FullyDecoded).startsWith(QLatin1String("/maps"));
    return false;
}

} // namespace

bool LocationLink::isVideoCall(const QString &host, const std::optional<QUrl> &joinURL)
{
    if (joinURL) {
        const QString joinHost = joinURL->host().toLower();
        // Catches a call service missing from the table, as long as the event's own join link uses
        // the same host.
        if (!joinHost.isEmpty() && joinHost == host)
            return true;
    }
    for (const char *videoHost : videoCallHosts) {
        const QLatin1String domain(videoHost);
        if (host == domain)
            return true;
        // The dot before the domain must be there: in "us02web.zoom.us" index 15 - 7 - 1 = 7 is
        // ".", so it matches, while "notzoom.us" has "t" at index 2 and does not. The size test
        // keeps the index from going negative.
        if (host.size() > domain.size() && host.endsWith(domain) && host.at(host.size() - domain.size() - 1) == u'.')
            return true;
    }
    return false;
}

std::optional<LocationLink> LocationLink::from(const std::optional<QString> &location, const std::optional<QUrl> &joinURL)
{
    if (!location)
        return std::nullopt;
    const QString trimmed = location->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto match = LinkDetector::firstMatch(trimmed);
    // A first match without a usable URL ends the search; later links in the text are not tried.
    if (!match || !match->url)
        return std::nullopt;
    const QUrl &url = *match->url;

    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (isVideoCall(host, joinURL))
        return std::nullopt;

    QString rest = trimmed;
    // The match offsets count from the start of the trimmed text, so they must be applied to a
    // copy of it, not to the raw location.
    rest.remove(match->start, match->length);
    // Clears what the removed link leaves behind: "Cafe Blue (" plus ")" becomes "Cafe Blue".
    // Punctuation inside the label stays.
    QString label = trimBlanksAndPunctuation(rest);
    if (label.isEmpty())
        label = short_(url);

    return LocationLink{url, label, isMapLink(host, url)};
}

QString LocationLink::short_(const QUrl &url)
{
    static const QRegularExpression leadingWww(QStringLiteral(R"(^www\.)"));
    QString text = url.host();
    text.remove(leadingWww);
    // Decoded for reading, so "%20" shows as a space; query and fragment are left out.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path != QLatin1String("/"))
        text += path;
    return text;
}
