/*
 * Checks that MeetingProvider names the video service behind a link from its host alone, and that
 * its raw values and display names stay fixed. The first test classifies links, and the second
 * walks allCases() and converts each value to its raw string and back.
 */
#include "Models/MeetingProvider.h"

#include <gtest/gtest.h>

TEST(MeetingProvider, FromLinkHost)
{
    // A host matches when it equals a service's domain or ends with it after a dot:
    // a.b.us02web.zoom.us is Zoom, while zoom.us.evil.example is not. The mailto row contains
    // zoom.us but has no host, so it falls to other, as does a bare path.
    const std::vector<std::pair<const char *, MeetingProvider>> cases = {
        {"https://meet.google.com/abc-defg-hij", MeetingProvider::googleMeet},
        {"https://MEET.GOOGLE.COM/abc-defg-hij", MeetingProvider::googleMeet},
        {"https://zoom.us/j/1", MeetingProvider::zoom},
        {"https://a.b.us02web.zoom.us/j/1", MeetingProvider::zoom},
        {"https://agency.zoomgov.com/j/1", MeetingProvider::zoom},
        {"https://teams.microsoft.com/l/meetup-join/x", MeetingProvider::teams},
        {"https://teams.live.com/meet/1", MeetingProvider::teams},
        {"https://acme.webex.com/meet/x", MeetingProvider::webex},
        {"https://app.chime.aws/meetings/1", MeetingProvider::chime},
        {"https://app.slack.com/huddle/T1/C1", MeetingProvider::slack},
        {"https://notzoom.us/j/1", MeetingProvider::other}, // not at a label boundary
        {"https://google.com/abc-defg-hij", MeetingProvider::other},
        {"https://zoom.us.evil.example/j/1", MeetingProvider::other},
        {"mailto:a@zoom.us", MeetingProvider::other},
        {"/just/a/path", MeetingProvider::other},
    };
    for (const auto &[link, expected] : cases)
        EXPECT_EQ(MeetingProvider(QUrl(QString::fromLatin1(link))), expected) << link;
}

TEST(MeetingProvider, RawValuesAndNames)
{
    const auto &all = MeetingProvider::allCases();
    // ASSERT, since front() and back() below need a list that is not empty.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all.front(), MeetingProvider::googleMeet);
    EXPECT_EQ(all.back(), MeetingProvider::other);
    for (const MeetingProvider provider : all)
        EXPECT_EQ(MeetingProvider::fromRawValue(provider.rawValue()), provider);
    EXPECT_EQ(MeetingProvider(MeetingProvider::googleMeet).rawValue(), QStringLiteral("googleMeet"));
    // Raw values are matched with their exact letter case, and an unknown or empty one gives no
    // value instead of falling back to other.
    EXPECT_FALSE(MeetingProvider::fromRawValue(QStringLiteral("Zoom")).has_value());
    EXPECT_FALSE(MeetingProvider::fromRawValue(QString()).has_value());

    EXPECT_EQ(MeetingProvider(MeetingProvider::googleMeet).name(), QStringLiteral("Google Meet"));
    EXPECT_EQ(MeetingProvider(MeetingProvider::teams).name(), QStringLiteral("Teams"));
    // The fallback still has a name fit for display.
    EXPECT_EQ(MeetingProvider(MeetingProvider::other).name(), QStringLiteral("Video call"));
}
