/*
 * Checks how LocationLink turns the free text of a meeting's location into a link, a label and a
 * map flag. One table feeds location strings to from() and compares all three fields, or expects
 * no link at all. A second test gives from() a join link as well, whose host rules out a location
 * link on the same host. The last test pins short_(), whose output matches the labels from() gives
 * when the location holds nothing but the link.
 */
#include "Models/LocationLink.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *location;
    // When this is empty the row ends after the has_value() check, so label and isMap are not
    // compared.
    const char *url; // empty: no location link
    const char *label;
    bool isMap;
};

} // namespace

TEST(LocationLink, FromLocation)
{
    const std::vector<Case> cases = {
        {"Gangnam office 3F, https://naver.me/5abcDEF", "https://naver.me/5abcDEF", "Gangnam office 3F", true},
        {"https://map.kakao.com/link/map/123", "https://map.kakao.com/link/map/123", "map.kakao.com/link/map/123", true},
        {"  https://www.example.com/  ", "https://www.example.com/", "example.com", false},
        {"https://www.example.com", "https://www.example.com", "example.com", false},
        {"https://www.google.com/maps/place/Seoul+Station", "https://www.google.com/maps/place/Seoul+Station",
         "google.com/maps/place/Seoul+Station", true},
        {"https://www.google.com/search?q=x", "https://www.google.com/search?q=x", "google.com/search", false},
        {"https://goo.gl/maps/abc", "https://goo.gl/maps/abc", "goo.gl/maps/abc", true},
        {"https://maps.app.goo.gl/xyz (lobby)", "https://maps.app.goo.gl/xyz", "lobby", true},
        {"Cafe — map.naver.com/p/entry/place/1", "http://map.naver.com/p/entry/place/1", "Cafe", true},
        {"회의실 A https://tmap.life/abc.", "https://tmap.life/abc", "회의실 A", true},
        // Video calls are not places.
        {"https://us02web.zoom.us/j/123", "", "", false},
        {"Room 1 https://acme.webex.com/meet/kim", "", "", false},
        // Only http and https, and only the first link counts.
        {"kim@example.com or https://example.com/room", "", "", false},
        {"ftp://files.example.com/plan", "", "", false},
        {"Room 4F", "", "", false},
        {"   ", "", "", false},
    };
    for (const Case &c : cases) {
        const auto link = LocationLink::from(QString::fromUtf8(c.location), std::nullopt);
        if (QByteArray(c.url).isEmpty()) {
            EXPECT_FALSE(link.has_value()) << c.location;
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the optional. A failure
        // here also ends the remaining rows.
        ASSERT_TRUE(link.has_value()) << c.location;
        EXPECT_EQ(link->url.toString(), QString::fromUtf8(c.url)) << c.location;
        EXPECT_EQ(link->label, QString::fromUtf8(c.label)) << c.location;
        EXPECT_EQ(link->isMap, c.isMap) << c.location;
    }
    EXPECT_FALSE(LocationLink::from(std::nullopt, std::nullopt).has_value());
}

TEST(LocationLink, JoinLinkHostIsNotAPlace)
{
    const QString location = QStringLiteral("Call: https://video.example.com/room/5");
    EXPECT_TRUE(LocationLink::from(location, std::nullopt).has_value());
    // Hosts are compared without regard to letter case and the path plays no part: /other still
    // rules out /room/5. The next check shows that a parent domain, example.com, does not count as
    // the same host.
    EXPECT_FALSE(LocationLink::from(location, QUrl(QStringLiteral("https://VIDEO.example.com/other"))).has_value());
    EXPECT_TRUE(LocationLink::from(location, QUrl(QStringLiteral("https://example.com/room/5"))).has_value());
}

TEST(LocationLink, ShortForm)
{
    EXPECT_EQ(LocationLink::short_(QUrl(QStringLiteral("https://www.example.com/"))), QStringLiteral("example.com"));
    EXPECT_EQ(LocationLink::short_(QUrl(QStringLiteral("https://www.example.com"))), QStringLiteral("example.com"));
    EXPECT_EQ(LocationLink::short_(QUrl(QStringLiteral("https://www.example.com:8443/a/b?x=1#f"))),
              QStringLiteral("example.com/a/b"));
    EXPECT_EQ(LocationLink::short_(QUrl(QStringLiteral("https://wwwx.example.com/p"))), QStringLiteral("wwwx.example.com/p"));
    EXPECT_EQ(LocationLink::short_(QUrl(QStringLiteral("mailto:kim@example.com"))), QStringLiteral("kim@example.com"));
}
