/*
 * Finds the link for joining a meeting. detect() searches one text with a table of service
 * patterns and returns the earliest readable match that the caller's predicate accepts. joinURL()
 * applies it to location and description and combines the results with the structured conference
 * fields. It searches the texts twice, first without Google Meet and at the end with it, so a link
 * to another service wins over the event's Meet link.
 */
#include "Models/MeetingLinkDetector.h"

#include "Models/MeetingProvider.h"
#include "Models/URLText.h"

namespace MeetingLinkDetector {

namespace {

// Optional leading labels of a host ("us02web.", "company.my.").
const QString labels = QStringLiteral(R"((?:[\w-]+\.)*)");
// A tail character: anything but white space, angle brackets, quotes, ")" and "]".
const QString tail = QStringLiteral(R"([^\s<>"')\]])");

std::vector<QRegularExpression> compile()
{
    const QStringList sources = {
        QStringLiteral("https://") + labels + QStringLiteral(R"(zoom\.us/(?:j|my|w|s)/)") + tail + u'+',
        QStringLiteral("https://") + labels + QStringLiteral(R"(zoomgov\.com/(?:j|my|w|s)/)") + tail + u'+',
        QStringLiteral(R"(https://meet\.google\.com/[a-z]{3}-[a-z]{4}-[a-z]{3})") + tail + u'*',
        QStringLiteral(R"(https://teams\.microsoft\.com/l/meetup-join/)") + tail + u'+',
        QStringLiteral(R"(https://teams\.microsoft\.com/meet/)") + tail + u'+',
        QStringLiteral(R"(https://teams\.live\.com/meet/)") + tail + u'+',
        QStringLiteral("https://") + labels + QStringLiteral(R"(webex\.com/)") + tail + u'+',
        QStringLiteral("https://") + labels + QStringLiteral(R"(chime\.aws/)") + tail + u'+',
        QStringLiteral(R"(https://whereby\.com/)") + tail + u'+',
        QStringLiteral(R"(https://app\.slack\.com/huddle/)") + tail + u'+',
        QStringLiteral(R"(https://meet\.goto\.com/)") + tail + u'+',
        QStringLiteral("https://") + labels + QStringLiteral(R"(gotomeeting\.com/join/)") + tail + u'+',
        QStringLiteral(R"(https://meet\.jit\.si/)") + tail + u'+',
    };
    std::vector<QRegularExpression> out;
    for (const QString &source : sources) {
        // Unicode properties let \w match letters of other scripts in host labels and \s match
        // Unicode spaces, which then end a link.
        QRegularExpression re(source, QRegularExpression::CaseInsensitiveOption
                                          | QRegularExpression::UseUnicodePropertiesOption);
        if (re.isValid()) {
            re.optimize();
            out.push_back(std::move(re));
        }
    }
    return out;
}

bool isEdgePunctuation(QChar c)
{
    switch (c.unicode()) {
    case '.': case ',': case ';': case ':': case '!': case '?':
        return true;
    default:
        return false;
    }
}

QStringView trimEdgePunctuation(QStringView text)
{
    while (!text.isEmpty() && isEdgePunctuation(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isEdgePunctuation(text.back()))
        text.chop(1);
    return text;
}

bool isNotGoogleMeet(const QUrl &url)
{
    return MeetingProvider(url) != MeetingProvider::googleMeet;
}

} // namespace

const std::vector<QRegularExpression> &patterns()
{
    // Compiled once, on the first call. compile() reads the namespace-scope strings above, so that
    // call has to come after static initialisation.
    static const std::vector<QRegularExpression> compiled = compile();
    return compiled;
}

std::optional<QUrl> detect(const std::optional<QString> &text, const Predicate &accept)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Every pattern starts with "https://": text without it holds no join link.
    if (!text->contains(QLatin1String("https://"), Qt::CaseInsensitive))
        return std::nullopt;
    QString subject = *text;
    // HTML text writes "&" as "&amp;", which would spoil the query: "?a=1&amp;b=2" becomes
    // "?a=1&b=2". This is done before matching, so all positions compared below refer to the same
    // changed text.
    subject.replace(QLatin1String("&amp;"), QLatin1String("&"));

    // The earliest accepted candidate wins; on the same position the earlier
    // pattern. Within one pattern later matches start later, so the first
    // accepted match of each pattern is its only contender.
    std::optional<QUrl> best;
    qsizetype bestPosition = -1;
    for (const QRegularExpression &pattern : patterns()) {
        auto matches = pattern.globalMatch(subject);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype position = match.capturedStart();
            // With a match at 40 from one pattern, a later pattern's match at 10 replaces it; a
            // third pattern's match at 10 or beyond stops here, as the test includes equality.
            if (best && position >= bestPosition)
                break;
            const auto url = URLText::read(trimEdgePunctuation(match.capturedView()).toString());
            // An unreadable or rejected link moves on to the next match of the same pattern, so a
            // refused one does not hide a good one behind it. Without a predicate, each readable
            // link is accepted.
            if (!url || (accept && !accept(*url)))
                continue;
            best = url;
            bestPosition = position;
            break;
        }
    }
    return best;
}

std::optional<QUrl> joinURL(const std::optional<GCalConferenceData> &conference, const std::optional<QString> &hangoutLink,
                            const std::optional<QString> &location, const std::optional<QString> &description)
{
    // Location goes before description, so a link in the location wins even when both hold one.
    if (auto url = detect(location, isNotGoogleMeet))
        return url;
    if (auto url = detect(description, isNotGoogleMeet))
        return url;
    if (conference && conference->entryPoints) {
        for (const GCalConferenceData::EntryPoint &entry : *conference->entryPoints) {
            // An entry without a type differs from "video" too and is skipped.
            if (entry.entryPointType != QStringLiteral("video"))
                continue;
            // Only the first video entry point counts.
            if (entry.uri) {
                if (auto url = URLText::read(*entry.uri))
                    return url;
            }
            // Also reached when the uri is missing or unreadable; the search then goes on with
            // hangoutLink, not with a second video entry.
            break;
        }
    }
    if (hangoutLink) {
        if (auto url = URLText::read(*hangoutLink))
            return url;
    }
    // The first two searches found nothing other than Meet, so a link found from here on is a Meet
    // link written in the text.
    if (auto url = detect(location))
        return url;
    return detect(description);
}

} // namespace MeetingLinkDetector
