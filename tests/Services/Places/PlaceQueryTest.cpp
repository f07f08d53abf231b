#include "Services/Places/PlaceQuery.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace {

Attendee room(const QString &name)
{
    Attendee attendee;
    attendee.email = QStringLiteral("room@resource.calendar.google.com");
    attendee.name = name;
    attendee.isResource = true;
    return attendee;
}

Meeting at(std::optional<QString> location, std::vector<Attendee> attendees = {})
{
    Meeting meeting;
    meeting.id = QStringLiteral("cal|event");
    meeting.title = QStringLiteral("Sync");
    meeting.location = std::move(location);
    meeting.attendees = std::move(attendees);
    return meeting;
}

// The memo lives for the process: texts that must be new to it carry a fresh suffix.
QString fresh(const QString &text)
{
    static int run = 0;
    return text + QStringLiteral(" %1").arg(++run);
}

struct LocationCase {
    const char *name;
    QString location;
    std::optional<QString> expected;
    std::vector<Attendee> attendees = {};
};

void PrintTo(const LocationCase &c, std::ostream *os) { *os << c.name; }

class MapLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(MapLocation, PicksThePlaceText)
{
    const LocationCase &c = GetParam();
    EXPECT_EQ(PlaceQuery::mapLocation(at(c.location, c.attendees)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapLocation,
    ::testing::Values(
        LocationCase{"online only", QStringLiteral("Zoom"), std::nullopt},
        LocationCase{"online service split off by a spaced slash", QStringLiteral("Google Meet / 서울 강남구 테헤란로 123"),
                     QStringLiteral("서울 강남구 테헤란로 123")},
        LocationCase{"conference call dropped", QStringLiteral("Conference call, 100 Pine Street, San Francisco"),
                     QStringLiteral("100 Pine Street, San Francisco")},
        LocationCase{"phone number dropped although it holds digits", QStringLiteral("Phone 02-555-1234, 100 Pine Street"),
                     QStringLiteral("100 Pine Street")},
        LocationCase{"online word with a street address stays", QStringLiteral("Call at 100 Pine Street"),
                     QStringLiteral("Call at 100 Pine Street")},
        LocationCase{"link dropped even with an address", QStringLiteral("https://example.com/100 Pine Street; Cafe Luna"),
                     QStringLiteral("Cafe Luna")},
        LocationCase{"www link dropped", QStringLiteral("www.cafe.kr, Cafe Luna"), QStringLiteral("Cafe Luna")},
        LocationCase{"bare domain with a path dropped", QStringLiteral("meet.io/abc-def; Cafe Luna"), QStringLiteral("Cafe Luna")},
        LocationCase{"booked room resource in any case", QStringLiteral("HQ-12F-Orion (8)"), std::nullopt,
                     {room(QStringLiteral("hq-12f-orion (8)"))}},
        LocationCase{"room code without a resource", QStringLiteral("HQ-12F-Orion (8)"), std::nullopt},
        LocationCase{"room code next to a street", QStringLiteral("HQ-12F-Orion (8), 100 Pine Street"),
                     QStringLiteral("HQ-12F-Orion (8), 100 Pine Street")},
        LocationCase{"Japanese address reads as a room code",
                     QStringLiteral("東京都港区六本木6-10-1 六本木ヒルズ"), std::nullopt},
        LocationCase{"parts trimmed and joined", QStringLiteral("  Cafe Luna ;\n 12 Main St  "),
                     QStringLiteral("Cafe Luna, 12 Main St")},
        LocationCase{"Korean online word", QStringLiteral("온라인 (줌)"), std::nullopt}));

TEST(PlaceQueryMemo, BlankLocationsGiveNoneAndAreNotMemoised)
{
    const int before = PlaceQuery::memo().count();
    EXPECT_EQ(PlaceQuery::mapLocation(at(std::nullopt)), std::nullopt);
    EXPECT_EQ(PlaceQuery::mapLocation(at(QStringLiteral(" \n\t "))), std::nullopt);
    EXPECT_EQ(PlaceQuery::memo().count(), before);
}

TEST(PlaceQueryMemo, RoomResourcesArePartOfTheKey)
{
    const QString location = fresh(QStringLiteral("Studio-North-Wing-A")) + QStringLiteral(" (4)");
    const int before = PlaceQuery::memo().count();
    EXPECT_EQ(PlaceQuery::mapLocation(at(location)), std::nullopt);
    EXPECT_EQ(PlaceQuery::mapLocation(at(location, {room(location)})), std::nullopt);
    EXPECT_EQ(PlaceQuery::memo().count(), before + 2);
    // A repeated call is answered from the memo.
    EXPECT_EQ(PlaceQuery::mapLocation(at(location)), std::nullopt);
    EXPECT_EQ(PlaceQuery::memo().count(), before + 2);

    // A resource that names one part removes only that part.
    const QString mixed = QStringLiteral("Orion, 100 Pine Street");
    EXPECT_EQ(PlaceQuery::mapLocation(at(mixed)), mixed);
    EXPECT_EQ(PlaceQuery::mapLocation(at(mixed, {room(QStringLiteral("ORION"))})), QStringLiteral("100 Pine Street"));
}

TEST(PlaceQueryMemo, IsEmptiedWhenFull)
{
    while (PlaceQuery::memo().count() <= PlaceQuery::Memo::limit)
        PlaceQuery::mapLocation(at(fresh(QStringLiteral("Filler"))));
    PlaceQuery::mapLocation(at(fresh(QStringLiteral("One more place"))));
    EXPECT_EQ(PlaceQuery::memo().count(), 1);
}

TEST(PlaceQueryText, RoomDetailsAreBlanked)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층"), QStringLiteral("Starbucks, 서울 강남구 테헤란로 142")},
        {QStringLiteral("Tower B1F, 5 Main Street"), QStringLiteral("Tower, 5 Main Street")},
        {QStringLiteral("100 Pine Street, 3rd floor, Room 301"), QStringLiteral("100 Pine Street")},
        {QStringLiteral("Suite #400 - 10 Elm Rd"), QStringLiteral("10 Elm Rd")},
        {QStringLiteral("지하 2층 대회의실, 역삼동 123-4"), QStringLiteral("역삼동 123-4")},
        {QStringLiteral("1203호 [East]"), QString()},
        {QStringLiteral("5/F Harbour Centre"), QStringLiteral("Harbour Centre")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlaceQuery::withoutRoomDetails(c.text), c.expected) << c.text.toStdString();
}

TEST(PlaceQueryText, StreetAddresses)
{
    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층"), QStringLiteral("서울 강남구 테헤란로 142")},
        {QStringLiteral("경기 성남시 분당구 판교역로 235"), QStringLiteral("경기 성남시 분당구 판교역로 235")},
        {QStringLiteral("강남구 역삼동 737"), QStringLiteral("강남구 역삼동 737")},
        // Too short after tidying (5 characters): the next patterns find nothing either.
        {QStringLiteral("역삼로 1"), std::nullopt},
        {QStringLiteral("Office, 152 Teheran-ro, Gangnam-gu; lobby"), QStringLiteral("152 Teheran-ro, Gangnam-gu")},
        {QStringLiteral("Acme HQ, 1600 Amphitheatre Pkwy, Mountain View"),
         QStringLiteral("1600 Amphitheatre Pkwy, Mountain View")},
        {QStringLiteral("東京都港区六本木6-10-1 六本木ヒルズ"), QStringLiteral("東京都港区六本木6-10-1")},
        {QStringLiteral("Cafe Luna"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlaceQuery::streetAddress(c.text), c.expected) << c.text.toStdString();
}

TEST(PlaceQueryText, CandidatesAndFallback)
{
    EXPECT_EQ(PlaceQuery::candidates(QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층")),
              QStringList({QStringLiteral("Starbucks, 서울 강남구 테헤란로 142"), QStringLiteral("서울 강남구 테헤란로 142"),
                           QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층")}));
    // Nothing to clean and no address: one entry. A tidy street address: one entry.
    EXPECT_EQ(PlaceQuery::candidates(QStringLiteral("Cafe Luna")), QStringList{QStringLiteral("Cafe Luna")});
    EXPECT_EQ(PlaceQuery::candidates(QStringLiteral("100 Pine Street")), QStringList{QStringLiteral("100 Pine Street")});
    // A text that is only room details keeps the text itself.
    EXPECT_EQ(PlaceQuery::candidates(QStringLiteral("(lobby)")), QStringList{QStringLiteral("(lobby)")});

    EXPECT_EQ(PlaceQuery::fallback(QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층")),
              QStringLiteral("서울 강남구 테헤란로 142"));
    EXPECT_EQ(PlaceQuery::fallback(QStringLiteral("Cafe Luna (2F)")), QStringLiteral("Cafe Luna"));
    EXPECT_EQ(PlaceQuery::fallback(QStringLiteral("(lobby)")), QStringLiteral("(lobby)"));
}

TEST(PlaceQueryURL, QueryCharactersStayInsideTheValue)
{
    const auto google = PlaceQuery::mapURL(QStringLiteral("A&B / C=D+E?F#G"), MapProvider::googleMaps);
    ASSERT_TRUE(google);
    EXPECT_EQ(google->scheme(), QStringLiteral("https"));
    EXPECT_EQ(google->host(), QStringLiteral("www.google.com"));
    EXPECT_EQ(google->path(), QStringLiteral("/maps/search/"));
    EXPECT_EQ(google->query(QUrl::FullyEncoded), QStringLiteral("api=1&query=A%26B%20%2F%20C%3DD%2BE%3FF%23G"));
    EXPECT_FALSE(google->hasFragment());
    const QUrlQuery items(*google);
    EXPECT_EQ(items.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QStringLiteral("A&B / C=D+E?F#G"));

    const auto naver = PlaceQuery::mapURL(QStringLiteral("서울 A&B/C"), MapProvider::naverMap);
    ASSERT_TRUE(naver);
    EXPECT_EQ(naver->toString(QUrl::FullyEncoded),
              QStringLiteral("https://map.naver.com/p/search/%EC%84%9C%EC%9A%B8%20A%26B%2FC"));
}

TEST(PlaceQueryURL, ALoneSurrogateGivesNoLink)
{
    QString broken = QStringLiteral("Cafe ");
    broken.append(QChar(0xD800));
    EXPECT_EQ(PlaceQuery::mapURL(broken, MapProvider::googleMaps), std::nullopt);
}

} // namespace
