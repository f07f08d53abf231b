/*
 * Pins down how a meeting's location becomes a text to look up and a map link. The tests follow
 * that path: mapLocation picks the parts of a location that name a place and remembers its answers
 * in a memo, the text functions strip room details and find street addresses, candidates and
 * fallback combine these, and mapURL encodes the outcome. The memo is shared by all tests in the
 * process, so those that count its entries use texts not seen before and compare with a count
 * taken at their start.
 */
#include "Services/Places/PlaceQuery.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace {

// Only the name differs between rooms made here. The resource flag is what sets a booked room
// apart from a person who happens to have the same name.
Attendee room(const QString &name)
{
    Attendee attendee;
    attendee.email = QStringLiteral("room@resource.calendar.google.com");
    attendee.name = name;
    attendee.isResource = true;
    return attendee;
}

// Id and title are the same for each meeting built here, so two of them can differ only in
// location and attendees. No location at all (an empty optional) and a blank one are separate
// inputs.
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
    // Counts on across all callers, so the same text passed twice still gives two different
    // results, such as "Filler 1" and "Filler 2".
    static int run = 0;
    return text + QStringLiteral(" %1").arg(++run);
}

// One row of the table below. An empty expected value means that the location names no place to
// look up. The attendees have a default so that only rows about booked rooms need to list any.
struct LocationCase {
    const char *name;
    QString location;
    std::optional<QString> expected;
    std::vector<Attendee> attendees = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocationCase. Without it a failing row would be shown as raw bytes instead of its name.
void PrintTo(const LocationCase &c, std::ostream *os) { *os << c.name; }

class MapLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(MapLocation, PicksThePlaceText)
{
    const LocationCase &c = GetParam();
    EXPECT_EQ(PlaceQuery::mapLocation(at(c.location, c.attendees)), c.expected) << c.name;
}

// Commas, semicolons, line breaks and a slash with spaces around it end a part; the parts that
// stay are trimmed and joined with a comma and a space. A part with an online word goes, even if
// it holds digits such as a phone number, unless it also holds a street address: "Call at 100 Pine
// Street" stays whole. A link goes in either case. A room code standing alone gives nothing, but
// beside a street address it is kept, whereas a part that matches a booked resource is removed.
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
        LocationCase{"Korean online word", QStringLiteral("온라인 (줌)"), std::nullopt},
        // Every line break ends a part as a line feed does: a part never keeps
        // a carriage return, and a line of nothing but line breaks is no place.
        LocationCase{"online call on lines ending in CR LF", QStringLiteral("Zoom meeting\r\n\r\nhttps://zoom.us/j/123"),
                     std::nullopt},
        LocationCase{"place lines ending in CR LF", QStringLiteral("Cafe Luna\r\n\r\n100 Pine Street"),
                     QStringLiteral("Cafe Luna, 100 Pine Street")},
        LocationCase{"lines parted by CR, form feed and line separator",
                     QStringLiteral("Cafe Luna\r12 Main St\f,\v\u2028\u2029Tower B"),
                     QStringLiteral("Cafe Luna, 12 Main St, Tower B")},
        LocationCase{"only line breaks between commas", QStringLiteral(",\f\f\f,\f\f"), std::nullopt}));

TEST(PlaceQueryMemo, BlankLocationsGiveNoneAndAreNotMemoised)
{
    // Other tests may have filled the memo already, so only the change in its count means
    // anything.
    const int before = PlaceQuery::memo().count();
    EXPECT_EQ(PlaceQuery::mapLocation(at(std::nullopt)), std::nullopt);
    EXPECT_EQ(PlaceQuery::mapLocation(at(QStringLiteral(" \n\t "))), std::nullopt);
    EXPECT_EQ(PlaceQuery::memo().count(), before);
}

TEST(PlaceQueryMemo, RoomResourcesArePartOfTheKey)
{
    // The counter lands before the bracket, as in "Studio-North-Wing-A 1 (4)", so the text still
    // ends like a room name with its capacity.
    const QString location = fresh(QStringLiteral("Studio-North-Wing-A")) + QStringLiteral(" (4)");
    const int before = PlaceQuery::memo().count();
    // Reads as a room code, so it gives nothing even with no resource booked. The next call gives
    // nothing as well, and the answers can't show whether the resource was looked at; the two new
    // memo entries do.
    EXPECT_EQ(PlaceQuery::mapLocation(at(location)), std::nullopt);
    EXPECT_EQ(PlaceQuery::mapLocation(at(location, {room(location)})), std::nullopt);
    EXPECT_EQ(PlaceQuery::memo().count(), before + 2);
    // A repeated call is answered from the memo.
    EXPECT_EQ(PlaceQuery::mapLocation(at(location)), std::nullopt);
    EXPECT_EQ(PlaceQuery::memo().count(), before + 2);

    // A resource that names one part removes only that part.
    const QString mixed = QStringLiteral("Orion, 100 Pine Street");
    // This text isn't fresh, which is fine because no count is checked after it. The resource name
    // is written in capitals to show that case doesn't matter in the match.
    EXPECT_EQ(PlaceQuery::mapLocation(at(mixed)), mixed);
    EXPECT_EQ(PlaceQuery::mapLocation(at(mixed, {room(QStringLiteral("ORION"))})), QStringLiteral("100 Pine Street"));
}

TEST(PlaceQueryMemo, IsEmptiedWhenFull)
{
    // Ends with one entry more than the limit. The memo is emptied only by the first new text
    // after that; if it were emptied on reaching the limit, this loop would never end.
    while (PlaceQuery::memo().count() <= PlaceQuery::Memo::limit)
        PlaceQuery::mapLocation(at(fresh(QStringLiteral("Filler"))));
    PlaceQuery::mapLocation(at(fresh(QStringLiteral("One more place"))));
    // The old entries go before the new one is stored, so what remains is the last text alone. The
    // result doesn't depend on how many entries earlier tests left behind.
    EXPECT_EQ(PlaceQuery::memo().count(), 1);
}

TEST(PlaceQueryText, RoomDetailsAreBlanked)
{
    // Removing a detail must also tidy what surrounded it: the space before "(2F)," goes, and so
    // does the dash left over from "Suite #400 - 10 Elm Rd". House numbers stay, so 142 survives
    // while the floor after it doesn't. A text made of details alone gives an empty string, not an
    // empty optional.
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
    // The text is added as UTF-8 so that a failure names its row.
    for (const auto &c : cases)
        EXPECT_EQ(PlaceQuery::withoutRoomDetails(c.text), c.expected) << c.text.toStdString();
}

TEST(PlaceQueryText, StreetAddresses)
{
    // The match can begin in the middle of the text and leaves out a name in front. In the Latin
    // rows it starts at the house number and runs on over commas, but a semicolon ends it: "152
    // Teheran-ro, Gangnam-gu; lobby" loses the lobby. In the Korean and Japanese rows it ends with
    // the number, so a floor or building name behind it is dropped.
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

// Real addresses as invitations write them, with what the patterns find in
// each: the patterns are tuned for speed on long texts, and these must keep
// matching exactly as they did.
TEST(PlaceQueryText, RealAddressesKeepTheirMatches)
{
    // Some rows record less obvious results. Where a township stands between county and street, as
    // in the 대관령면 and 배방읍 rows, only the last name and its number are found. A label followed by a
    // space is left out, while one joined to the street by a colon alone is kept with it. "Suite
    // 300, 500 Terry Francois Blvd" starts at 500, not at the suite number. A change to the
    // patterns has to leave these results as they are.
    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("서울특별시 강남구 테헤란로 152"), QStringLiteral("서울특별시 강남구 테헤란로 152")},
        {QStringLiteral("서울 중구 세종대로 110"), QStringLiteral("서울 중구 세종대로 110")},
        {QStringLiteral("경기도 성남시 분당구 판교역로 235 에이치스퀘어 N동"), QStringLiteral("경기도 성남시 분당구 판교역로 235")},
        {QStringLiteral("부산광역시 해운대구 센텀중앙로 79"), QStringLiteral("부산광역시 해운대구 센텀중앙로 79")},
        {QStringLiteral("제주특별자치도 제주시 첨단로 242"), QStringLiteral("제주특별자치도 제주시 첨단로 242")},
        {QStringLiteral("세종특별자치시 도움6로 11"), QStringLiteral("세종특별자치시 도움6로 11")},
        {QStringLiteral("서울 강남구 강남대로 396 (역삼동)"), QStringLiteral("서울 강남구 강남대로 396")},
        {QStringLiteral("서울 마포구 월드컵북로 396, 15층"), QStringLiteral("서울 마포구 월드컵북로 396")},
        {QStringLiteral("서울 서초구 강남대로 465 교보타워 B동 12층"), QStringLiteral("서울 서초구 강남대로 465")},
        {QStringLiteral("성남시 분당구 불정로 6 그린팩토리"), QStringLiteral("성남시 분당구 불정로 6")},
        {QStringLiteral("대구 수성구 달구벌대로 2503-1"), QStringLiteral("대구 수성구 달구벌대로 2503-1")},
        {QStringLiteral("서울 영등포구 여의대로 24 FKI타워"), QStringLiteral("서울 영등포구 여의대로 24")},
        {QStringLiteral("인천 연수구 송도과학로 32"), QStringLiteral("인천 연수구 송도과학로 32")},
        {QStringLiteral("서울 종로구 율곡로2길 25"), QStringLiteral("서울 종로구 율곡로2길 25")},
        {QStringLiteral("부산 부산진구 중앙대로 672번길 10"), QStringLiteral("부산 부산진구 중앙대로 672번길 10")},
        {QStringLiteral("강원 평창군 대관령면 올림픽로 715"), QStringLiteral("올림픽로 715")},
        {QStringLiteral("본사: 서울 강남구 테헤란로 142"), QStringLiteral("서울 강남구 테헤란로 142")},
        {QStringLiteral("Starbucks,서울 강남구 테헤란로 142"), QStringLiteral("서울 강남구 테헤란로 142")},
        {QStringLiteral("위치:테헤란로 142"), QStringLiteral("위치:테헤란로 142")},
        {QStringLiteral("서울 강남구 역삼동 737"), QStringLiteral("서울 강남구 역삼동 737")},
        {QStringLiteral("경기 용인시 수지구 풍덕천동 123-4"), QStringLiteral("경기 용인시 수지구 풍덕천동 123-4")},
        {QStringLiteral("충남 아산시 배방읍 장재리 1234"), QStringLiteral("장재리 1234")},
        {QStringLiteral("1600 Amphitheatre Parkway, Mountain View, CA 94043"),
         QStringLiteral("1600 Amphitheatre Parkway, Mountain View, CA 94043")},
        {QStringLiteral("Empire State Building, 350 5th Ave, New York"), QStringLiteral("350 5th Ave, New York")},
        {QStringLiteral("221B Baker Street, London"), QStringLiteral("221B Baker Street, London")},
        {QStringLiteral("Office; 10 Downing St, London SW1A 2AA"), QStringLiteral("10 Downing St, London SW1A 2AA")},
        {QStringLiteral("152 Teheran-ro, Gangnam-gu, Seoul"), QStringLiteral("152 Teheran-ro, Gangnam-gu, Seoul")},
        {QStringLiteral("Tower 8, 7 Jong-ro 5-gil, Jongno-gu"), QStringLiteral("7 Jong-ro 5-gil, Jongno-gu")},
        {QStringLiteral("Suite 300, 500 Terry Francois Blvd, San Francisco"),
         QStringLiteral("500 Terry Francois Blvd, San Francisco")},
        {QStringLiteral("東京都渋谷区渋谷2-21-1 渋谷ヒカリエ"), QStringLiteral("東京都渋谷区渋谷2-21-1")},
        {QStringLiteral("大阪府大阪市北区梅田3-1-3"), QStringLiteral("大阪府大阪市北区梅田3-1-3")},
        {QStringLiteral("神奈川県横浜市西区みなとみらい2-2-1"), QStringLiteral("神奈川県横浜市西区みなとみらい2-2-1")},
        {QStringLiteral("Conference Room A (4F)"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlaceQuery::streetAddress(c.text), c.expected) << c.text.toStdString();
}

// A location pasted full of other text is read from its start only, so a
// long one costs no more than one of the bound's length.
TEST(PlaceQueryText, LongTextsAreReadFromTheirStart)
{
    // The tail is longer than the bound, so its position decides: an address before it is found
    // whole, one behind it lies past the cut and isn't seen.
    const QString address = QStringLiteral("서울 강남구 테헤란로 152");
    const QString tail = QString(20000, QLatin1Char('x'));
    EXPECT_EQ(PlaceQuery::streetAddress(address + QLatin1Char(' ') + tail), address);
    EXPECT_EQ(PlaceQuery::streetAddress(tail + QLatin1Char(' ') + address), std::nullopt);
    const auto place = PlaceQuery::mapLocation(at(fresh(QStringLiteral("Seoul office ")) + tail));
    // Stops the test here if there is no place, as the next line reads through the optional.
    ASSERT_TRUE(place);
    EXPECT_LE(place->size(), PlaceQuery::maxTextUnits);
    // A cut never leaves half of a surrogate pair.
    const QString emoji = QString(PlaceQuery::maxTextUnits - 1, QLatin1Char('a')) + QStringLiteral("😀 cafe");
    // The emoji takes two UTF-16 units, and the bound falls between them. The cut steps back by
    // one, so the result is one unit shorter than the bound allows.
    EXPECT_EQ(PlaceQuery::bounded(emoji), QString(PlaceQuery::maxTextUnits - 1, QLatin1Char('a')));
}

TEST(PlaceQueryText, CandidatesAndFallback)
{
    // The order is the order of preference: the text without room details, then the street address
    // alone, then the text as it was written. An entry equal to an earlier one is left out, which
    // is why the plain texts below give a single entry.
    EXPECT_EQ(PlaceQuery::candidates(QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층")),
              QStringList({QStringLiteral("Starbucks, 서울 강남구 테헤란로 142"), QStringLiteral("서울 강남구 테헤란로 142"),
                           QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층")}));
    // Nothing to clean and no address: one entry. A tidy street address: one entry.
    EXPECT_EQ(PlaceQuery::candidates(QStringLiteral("Cafe Luna")), QStringList{QStringLiteral("Cafe Luna")});
    EXPECT_EQ(PlaceQuery::candidates(QStringLiteral("100 Pine Street")), QStringList{QStringLiteral("100 Pine Street")});
    // A text that is only room details keeps the text itself.
    EXPECT_EQ(PlaceQuery::candidates(QStringLiteral("(lobby)")), QStringList{QStringLiteral("(lobby)")});

    // Gives one text instead of a list, and here the street address comes first. With no address
    // the cleaned text is used, and if cleaning leaves nothing, the text itself, so "(lobby)"
    // comes back unchanged.
    EXPECT_EQ(PlaceQuery::fallback(QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층")),
              QStringLiteral("서울 강남구 테헤란로 142"));
    EXPECT_EQ(PlaceQuery::fallback(QStringLiteral("Cafe Luna (2F)")), QStringLiteral("Cafe Luna"));
    EXPECT_EQ(PlaceQuery::fallback(QStringLiteral("(lobby)")), QStringLiteral("(lobby)"));
}

TEST(PlaceQueryURL, QueryCharactersStayInsideTheValue)
{
    // Holds the characters that could end or split a query value: & starts another parameter, #
    // starts a fragment, and a plus sign may be read as a space.
    const auto google = PlaceQuery::mapURL(QStringLiteral("A&B / C=D+E?F#G"), MapProvider::googleMaps);
    ASSERT_TRUE(google);
    EXPECT_EQ(google->scheme(), QStringLiteral("https"));
    EXPECT_EQ(google->host(), QStringLiteral("www.google.com"));
    EXPECT_EQ(google->path(), QStringLiteral("/maps/search/"));
    EXPECT_EQ(google->query(QUrl::FullyEncoded), QStringLiteral("api=1&query=A%26B%20%2F%20C%3DD%2BE%3FF%23G"));
    EXPECT_FALSE(google->hasFragment());
    // Decoding the link again must give back the exact text, which shows that nothing was escaped
    // twice or lost.
    const QUrlQuery items(*google);
    EXPECT_EQ(items.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QStringLiteral("A&B / C=D+E?F#G"));

    // Here the text is part of the path, not of a query, so a slash must be sent as %2F; a bare
    // one would begin a new path segment.
    const auto naver = PlaceQuery::mapURL(QStringLiteral("서울 A&B/C"), MapProvider::naverMap);
    ASSERT_TRUE(naver);
    EXPECT_EQ(naver->toString(QUrl::FullyEncoded),
              QStringLiteral("https://map.naver.com/p/search/%EC%84%9C%EC%9A%B8%20A%26B%2FC"));
}

TEST(PlaceQueryURL, ALoneSurrogateGivesNoLink)
{
    QString broken = QStringLiteral("Cafe ");
    // The first half of a surrogate pair with no second half has no valid UTF-8 form and so can't
    // be percent-encoded. The result is no link at all, rather than one with a replacement
    // character in it.
    broken.append(QChar(0xD800));
    EXPECT_EQ(PlaceQuery::mapURL(broken, MapProvider::googleMaps), std::nullopt);
}

} // namespace
