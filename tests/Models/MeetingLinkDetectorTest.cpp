/*
 * Checks how join links are found in text and how one is chosen for a meeting. The first tests go
 * through found(), which runs detect() on a single text, with or without a predicate that can
 * reject candidates. JoinURLChoice then covers joinURL(), which weighs conference data, the
 * hangout link, the location and the description against each other. The last test runs both entry
 * points over texts of 100 KiB and more, built to be costly for regular expressions.
 */
#include "Models/MeetingLinkDetector.h"
#include "Models/MeetingProvider.h"

#include <gtest/gtest.h>

namespace {

// Gives "-" when nothing is detected, so a failed row prints something readable. FullyEncoded
// keeps percent escapes in the result, which the Teams row needs: its %7B%7D would otherwise come
// back as braces.
QString found(const QString &text, const MeetingLinkDetector::Predicate &accept = {})
{
    const auto url = MeetingLinkDetector::detect(text, accept);
    return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("-");
}

// Accepts a link from any service but Google Meet, judged by MeetingProvider rather than by the
// detector's own patterns.
bool notMeet(const QUrl &url) { return MeetingProvider(url) != MeetingProvider::googleMeet; }

} // namespace

TEST(MeetingLinkDetector, Patterns)
{
    // Pins the number of patterns, so adding or removing one means changing this figure and the
    // rows below.
    EXPECT_EQ(MeetingLinkDetector::patterns().size(), 13u);

    // Each row pairs a text with the link expected from it, "-" meaning none. A lookalike host
    // (notzoom.us) or a service name inside another site's path (example.com/zoom.us/j/1) must not
    // match.
    const std::vector<std::pair<const char *, const char *>> cases = {
        // One of each service.
        {"Join: https://us02web.zoom.us/j/8123456789?pwd=abc", "https://us02web.zoom.us/j/8123456789?pwd=abc"},
        {"https://zoom.us/my/kim", "https://zoom.us/my/kim"},
        {"https://agency.zoomgov.com/j/1610", "https://agency.zoomgov.com/j/1610"},
        {"https://meet.google.com/abc-defg-hij", "https://meet.google.com/abc-defg-hij"},
        {"https://meet.google.com/abc-defg-hij?authuser=1", "https://meet.google.com/abc-defg-hij?authuser=1"},
        // Percent escapes come back in upper case, the same link.
        {"https://teams.microsoft.com/l/meetup-join/19%3ameeting_x%40thread.v2/0?context=%7b%7d",
         "https://teams.microsoft.com/l/meetup-join/19%3Ameeting_x%40thread.v2/0?context=%7B%7D"},
        {"https://teams.microsoft.com/meet/123?p=x", "https://teams.microsoft.com/meet/123?p=x"},
        {"https://teams.live.com/meet/9876", "https://teams.live.com/meet/9876"},
        {"https://acme.my.webex.com/acme.my/j.php?MTID=m1", "https://acme.my.webex.com/acme.my/j.php?MTID=m1"},
        {"https://app.chime.aws/meetings/1234", "https://app.chime.aws/meetings/1234"},
        {"https://whereby.com/team-room", "https://whereby.com/team-room"},
        {"https://app.slack.com/huddle/T01/C02", "https://app.slack.com/huddle/T01/C02"},
        {"https://meet.goto.com/123456789", "https://meet.goto.com/123456789"},
        {"https://global.gotomeeting.com/join/123456789", "https://global.gotomeeting.com/join/123456789"},
        {"https://meet.jit.si/QuietRoom", "https://meet.jit.si/QuietRoom"},
        // Copied out of HTML: &amp; becomes &, a full stop after the link is dropped.
        {"Zoom: https://zoom.us/j/123?pwd=a&amp;uname=b.", "https://zoom.us/j/123?pwd=a&uname=b"},
        // Ends before the closing quote of an attribute, a bracket or a parenthesis.
        {"<a href=\"https://zoom.us/j/5?pwd=x\">Join</a>", "https://zoom.us/j/5?pwd=x"},
        {"(https://meet.jit.si/Room) [https://whereby.com/x]", "https://meet.jit.si/Room"},
        // The earliest link wins, whatever the pattern order.
        {"Teams https://teams.live.com/meet/1 or Zoom https://zoom.us/j/2", "https://teams.live.com/meet/1"},
        // Letter case does not matter (scheme and host come back in lower case); http never matches.
        {"HTTPS://ZOOM.US/J/123", "https://zoom.us/J/123"},
        {"https://meet.google.com/ABC-DEFG-HIJ", "https://meet.google.com/ABC-DEFG-HIJ"},
        {"http://zoom.us/j/123", "-"},
        // Not join links.
        {"https://meet.google.com/landing", "-"},
        {"https://meet.google.com/ab-defg-hij", "-"},
        {"https://zoom.us/u/abc", "-"},
        {"https://zoom.us/j/", "-"},
        {"https://example.com/zoom.us/j/1", "-"},
        {"https://notzoom.us/j/1", "-"},
        {"no links here", "-"},
        {"", "-"},
        // A match that does not read as a link is skipped.
        {"https://zoom.us/j/1{x} https://meet.jit.si/Next", "https://meet.jit.si/Next"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(found(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;

    // Absent text is accepted and gives no link, just as the empty string does in the table.
    EXPECT_FALSE(MeetingLinkDetector::detect(std::nullopt).has_value());
}

TEST(MeetingLinkDetector, Predicate)
{
    // A rejected candidate is not returned as a fallback, even when it is the only one.
    EXPECT_EQ(found(QStringLiteral("https://meet.google.com/abc-defg-hij"), notMeet), QStringLiteral("-"));
    // The search goes on after a rejected link instead of stopping at the first match.
    EXPECT_EQ(found(QStringLiteral("https://meet.google.com/abc-defg-hij then https://acme.webex.com/meet/kim"), notMeet),
              QStringLiteral("https://acme.webex.com/meet/kim"));
}

TEST(MeetingLinkDetector, JoinURLChoice)
{
    const QString meet = QStringLiteral("https://meet.google.com/abc-defg-hij");
    const QString zoom = QStringLiteral("https://zoom.us/j/777");
    // Wraps a list of entry points into the optional conference argument that joinURL() takes.
    auto conference = [](std::vector<GCalConferenceData::EntryPoint> entries) {
        return std::optional<GCalConferenceData>(GCalConferenceData{std::move(entries)});
    };
    using EP = GCalConferenceData::EntryPoint;

    // An empty expected string means that no join link should be found. The optional fields stand
    // in the same order as the arguments of joinURL().
    struct Case {
        const char *name;
        std::optional<GCalConferenceData> conference;
        std::optional<QString> hangout, location, description;
        QString expected;
    };
    // The rows fix this order: a link of another service in the location, then in the description,
    // then the first video entry of the conference, then the hangout link, and last a Meet link in
    // the location or description. In the first row the conference and the hangout both hold a
    // Meet link, yet the Zoom link in the description wins. A first video entry without a usable
    // link is passed over, and a second video entry is not tried in its place.
    const std::vector<Case> cases = {
        {"zoom in description beats meet conference", conference({EP{"video", meet}}), meet, std::nullopt,
         "<p>Join " + zoom + "</p>", zoom},
        {"location before description", std::nullopt, std::nullopt, QStringLiteral("https://whereby.com/room"),
         zoom, QStringLiteral("https://whereby.com/room")},
        {"conference video entry", conference({EP{"phone", "tel:+1-555"}, EP{"video", "https://meet.google.com/xyz-abcd-efg"}}),
         meet, std::nullopt, std::nullopt, QStringLiteral("https://meet.google.com/xyz-abcd-efg")},
        {"first video entry without uri falls through to hangout",
         conference({EP{"video", std::nullopt}, EP{"video", "https://meet.google.com/zzz-zzzz-zzz"}}), meet, std::nullopt,
         std::nullopt, meet},
        {"unreadable video uri falls through", conference({EP{"video", "not a link"}}), std::nullopt, std::nullopt,
         "see " + meet, meet},
        {"only a meet link in the description", std::nullopt, std::nullopt, std::nullopt, "Meet: " + meet, meet},
        {"meet in location before meet in description", std::nullopt, std::nullopt,
         QStringLiteral("https://meet.google.com/loc-loca-loc"), meet, QStringLiteral("https://meet.google.com/loc-loca-loc")},
        {"conference without entry points", GCalConferenceData{}, std::nullopt, std::nullopt, std::nullopt, QString()},
        {"unreadable hangout link", std::nullopt, QStringLiteral("meet google"), std::nullopt, std::nullopt, QString()},
        {"nothing", std::nullopt, std::nullopt, QStringLiteral("Room 4F"), QStringLiteral("Agenda"), QString()},
    };
    for (const Case &c : cases) {
        const auto url = MeetingLinkDetector::joinURL(c.conference, c.hangout, c.location, c.description);
        EXPECT_EQ(url ? url->toString() : QString(), c.expected) << c.name;
    }
}

// A long description must not drive a pattern into runaway backtracking.
TEST(MeetingLinkDetector, LongHostileText)
{
    const qsizetype size = 100 * 1024;
    const std::vector<QString> texts = {
        QStringLiteral("https://") + QStringLiteral("a.").repeated(size / 2) + QStringLiteral("example.com/"),
        QStringLiteral("https://a").repeated(size / 9),
        QStringLiteral("https://zoom.us/j/") + QString(size, u'9'),
        QStringLiteral("https://meet.google.com/abc-").repeated(size / 28),
        QStringLiteral("https://x-").repeated(size / 10) + QString(size, u'-'),
        QString(size, u'x') + QStringLiteral(" https://zoom.us/j/1"),
    };
    // The results are dropped because getting through the texts is the point here. Passing each
    // text as both location and description makes joinURL() look at it in either role.
    for (const QString &text : texts)
        MeetingLinkDetector::joinURL(std::nullopt, std::nullopt, text, text);
    EXPECT_EQ(found(texts[2]).size(), 18 + size);
    // A link behind a long run of plain letters is still reached.
    EXPECT_EQ(found(texts[5]), QStringLiteral("https://zoom.us/j/1"));
}
