
/*
 * Feeds calendar event JSON through decoding and then through EventMapper, and checks which events
 * become a Meeting and what its fields hold. The early tests go from one small JSON text to one
 * optional Meeting, with day values read in Seoul time unless a test passes another zone. The
 * fixture tests instead map one stored page a single time and share the result, keyed by event id,
 * so they must only read it. The last test skips JSON and fills the event by hand with very long
 * text.
 */
#include "Models/EventMapper.h"
#include "Models/GCalEventList.h"
#include "Models/MeetingProvider.h"
#include "Support/JSONReader.h"
#include "testkit/CapturingReporter.h"
#include "testkit/TestEnvironment.h"

#include <QJsonDocument>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// Seoul is nine hours ahead of UTC and New York, on the early March dates used here, five behind.
// Their midnights therefore fall on either side of the UTC date change, which shows up a day read
// in the wrong zone.
const QTimeZone seoul("Asia/Seoul");
const QTimeZone newYork("America/New_York");

// The literal must be valid ISO text: a bad one yields an invalid QDateTime instead of an error.
QDateTime utc(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC(); }

// Decoding throws when the id is missing, so even the smallest JSON texts in these tests carry
// one.
GCalEvent event(const QByteArray &json) { return GCalEvent::fromJSON(JSONReader::parse(json)); }

// The zone matters just for values with a date and no clock time, since a dateTime without its own
// offset is rejected.
std::optional<Meeting> map(const QByteArray &json, const QTimeZone &zone = seoul)
{
    return EventMapper::meeting(event(json), QStringLiteral("primary"), zone);
}

} // namespace

TEST(EventMapper, ParseDateTime)
{
    // An empty second text means the input must be refused. Offsets are applied: 09:30 at -05:30
    // is 15:00 UTC. Digits past the millisecond are cut, not rounded, so .999999 stays at .999 and
    // does not spill into the next day. Refused are a missing offset, a space for the T, 29
    // February outside a leap year, hour 24, a dot without digits, an offset without colon and a
    // trailing space.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"2025-03-04T09:30:00+09:00", "2025-03-04T00:30:00.000Z"},
        {"2025-03-04T00:30:00Z", "2025-03-04T00:30:00.000Z"},
        {"2025-03-04T09:30:00.250+09:00", "2025-03-04T00:30:00.250Z"},
        {"2025-03-04T09:30:00.1-05:30", "2025-03-04T15:00:00.100Z"},
        {"2024-02-29T23:59:59.999999Z", "2024-02-29T23:59:59.999Z"},
        {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59.000Z"},
        {"2025-03-04T09:30:00", ""},
        {"2025-03-04", ""},
        {"2025-03-04 09:30:00Z", ""},
        {"2025-02-29T09:30:00Z", ""},
        {"2025-03-04T24:00:00Z", ""},
        {"2025-03-04T09:30:00.Z", ""},
        {"2025-03-04T09:30:00+0900", ""},
        {"2025-03-04T09:30:00Z ", ""},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        const auto parsed = EventMapper::parseDateTime(QString::fromLatin1(text));
        // A null QString equals an empty one, so this one comparison covers both the parsed and
        // the refused rows.
        EXPECT_EQ(parsed ? parsed->toString(Qt::ISODateWithMs) : QString(), QString::fromLatin1(expected)) << text;
        if (parsed) {
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
        }
    }
}

TEST(EventMapper, ParseDayInTheGivenZone)
{
    // Midnight on 4 March in Seoul is 15:00 UTC on 3 March; in New York it is 05:00 UTC on the
    // 4th.
    EXPECT_EQ(EventMapper::parseDay(QStringLiteral("2025-03-04"), seoul), utc("2025-03-03T15:00:00Z"));
    EXPECT_EQ(EventMapper::parseDay(QStringLiteral("2025-03-04"), newYork), utc("2025-03-04T05:00:00Z"));
    // A day whose midnight falls into a daylight-saving gap starts when the gap ends.
    EXPECT_EQ(EventMapper::parseDay(QStringLiteral("2022-09-11"), QTimeZone("America/Santiago")),
              utc("2022-09-11T04:00:00Z"));
    // Parsing is strict: unpadded numbers, a day the month lacks, missing dashes and a full
    // timestamp are refused, not repaired.
    for (const char *bad : {"2025-3-4", "2025-02-30", "20250304", "2025-03-04T00:00:00Z", ""})
        EXPECT_FALSE(EventMapper::parseDay(QString::fromLatin1(bad), seoul).has_value()) << bad;
}

TEST(EventMapper, WhichEventsAreMeetings)
{
    // Both times are readable, so the rows that use them turn on status and eventType alone.
    const QByteArray times = R"("start": {"dateTime": "2025-03-04T09:00:00+09:00"}, "end": {"dateTime": "2025-03-04T10:00:00+09:00"})";
    // Status and type are matched by exact letter case, so "cancelled" drops the event while
    // "Cancelled" keeps it. An unlisted type such as "fromGmail" maps, so types are excluded by
    // name, not admitted by name. The last four rows each spoil one time: start and end must both
    // be readable, and a readable end does not make up for a dateTime without offset.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {R"({"id": "a", )" + times + "}", true},
        {R"({"id": "a", "status": "tentative", "eventType": "fromGmail", )" + times + "}", true},
        {R"({"id": "a", "status": "Cancelled", )" + times + "}", true},
        {R"({"id": "a", "status": "cancelled", )" + times + "}", false},
        {R"({"id": "a", "eventType": "outOfOffice", )" + times + "}", false},
        {R"({"id": "a", "eventType": "focusTime", )" + times + "}", false},
        {R"({"id": "a", "eventType": "workingLocation", )" + times + "}", false},
        {R"({"id": "a", "eventType": "birthday", )" + times + "}", false},
        {R"({"id": "a", "eventType": "Birthday", )" + times + "}", true},
        {R"({"id": "a", "start": {}, "end": {"date": "2025-03-05"}})", false},
        {R"({"id": "a", "start": {"date": "2025-03-04"}})", false},
        {R"({"id": "a", "start": {"dateTime": "2025-03-04T09:00:00"}, "end": {"date": "2025-03-05"}})", false},
        {R"({"id": "a", "start": {"date": "2025-03-04"}, "end": {"date": "tomorrow"}})", false},
    };
    for (const auto &[json, maps] : cases)
        EXPECT_EQ(map(json).has_value(), maps) << json.constData();
}

TEST(EventMapper, TimesAndAllDay)
{
    // The end date is exclusive: 5 March means the midnight that opens that day, so this one-day
    // event lasts exactly 24 hours.
    const auto allDay = map(R"({"id": "a", "start": {"date": "2025-03-04"}, "end": {"date": "2025-03-05"}})");
    ASSERT_TRUE(allDay);
    EXPECT_TRUE(allDay->isAllDay);
    EXPECT_EQ(allDay->start, utc("2025-03-03T15:00:00Z"));
    EXPECT_EQ(allDay->end, utc("2025-03-04T15:00:00Z"));

    // The same JSON in another zone starts 14 hours later, because a bare date has no instant of
    // its own.
    const auto allDayNY = map(R"({"id": "a", "start": {"date": "2025-03-04"}, "end": {"date": "2025-03-05"}})", newYork);
    EXPECT_EQ(allDayNY->start, utc("2025-03-04T05:00:00Z"));

    // A clock time on one side is enough to make the event not all-day. The start is 13:00 UTC and
    // the end date becomes Seoul midnight, 15:00 UTC, which leaves two hours.
    const auto mixed = map(R"({"id": "a", "start": {"dateTime": "2025-03-04T22:00:00+09:00"}, "end": {"date": "2025-03-05"}})");
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(mixed->isAllDay);
    EXPECT_EQ(mixed->end, utc("2025-03-04T15:00:00Z"));

    // An end before the start is pulled up to the start and the event is kept, giving a meeting of
    // zero length.
    const auto backwards = map(R"({"id": "a", "start": {"dateTime": "2025-03-04T10:00:00Z"}, "end": {"dateTime": "2025-03-04T09:00:00Z"}})");
    EXPECT_EQ(backwards->end, backwards->start);
}

// A time that no record file could hold skips the event, with a log entry.
TEST(EventMapper, TimesOutsideYearsOneToNineThousandNineHundredNinetyNineAreSkipped)
{
    QuorvantaTest::CapturedLog log;
    // The years written here are in range; the UTC instants are not. 20:00 at -05:00 on the last
    // day of 9999 is 01:00 in year 10000, and 01:00 at +09:00 on the first day of year 1 is 16:00
    // the day before. The early event's end is 03:00 UTC in year 1, so one time out of range is
    // enough to skip.
    const QByteArray cases[] = {
        R"({"id": "late", "start": {"dateTime": "9999-12-31T20:00:00-05:00"}, "end": {"dateTime": "9999-12-31T23:00:00-05:00"}})",
        R"({"id": "early", "start": {"dateTime": "0001-01-01T01:00:00+09:00"}, "end": {"dateTime": "0001-01-01T12:00:00+09:00"}})",
    };
    for (const QByteArray &json : cases) {
        // Entries from the previous case would otherwise be counted again.
        log.clear();
        EXPECT_FALSE(map(json).has_value()) << json.constData();
        int skipped = 0;
        for (const auto &entry : log.flushed())
            skipped += entry.event == QLatin1String("event.skipped") ? 1 : 0;
        // Both times of the late event are out of range, yet the event must be logged once, not
        // once per time.
        EXPECT_EQ(skipped, 1) << json.constData();
    }
    // The upper limit is inclusive: the last second of 9999 in UTC still maps.
    const auto last = map(R"({"id": "edge", "start": {"dateTime": "9999-12-31T20:00:00Z"}, "end": {"dateTime": "9999-12-31T23:59:59Z"}})");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->end, utc("9999-12-31T23:59:59Z"));
}

TEST(EventMapper, TextsAreCleaned)
{
    const QByteArray times = R"("start": {"dateTime": "2025-03-04T09:00:00Z"}, "end": {"dateTime": "2025-03-04T10:00:00Z"})";
    // The argument is one or more whole JSON members without a leading comma, since the comma is
    // added here.
    auto withFields = [&](const QByteArray &fields) { return map("{\"id\": \"a\", " + times + ", " + fields + "}"); };

    // A blank summary counts as a missing one, and both get the placeholder, so a title can be
    // shown without a check.
    EXPECT_EQ(withFields(R"("summary": "   ")")->title, QStringLiteral("(No title)"));
    EXPECT_EQ(map("{\"id\": \"a\", " + times + "}")->title, QStringLiteral("(No title)"));
    EXPECT_EQ(withFields(R"("summary": " \n Weekly sync \n")")->title, QStringLiteral("Weekly sync"));
    // Optional texts behave differently from the title: nothing left after trimming means no
    // value, not an empty string.
    EXPECT_FALSE(withFields(R"("location": " \t ")")->location.has_value());
    EXPECT_EQ(withFields(R"("location": " Room 4F ")")->location, QStringLiteral("Room 4F"));
    EXPECT_FALSE(withFields(R"("description": "<p></p>")")->details.has_value());
    // Tags go, a line break tag becomes a newline and entities are decoded. A script loses its
    // content along with its tags, so "alert(1)" must not appear as text.
    EXPECT_EQ(withFields(R"("description": "<b>Agenda</b><br>1. Numbers &amp; plans<script>alert(1)</script>")")->details,
              QStringLiteral("Agenda\n1. Numbers & plans"));
    EXPECT_EQ(withFields(R"("htmlLink": "https://www.google.com/calendar/event?eid=x")")->htmlLink,
              QUrl(QStringLiteral("https://www.google.com/calendar/event?eid=x")));
    // QUrl's tolerant mode can take such text as a relative path, so building a QUrl is not enough
    // of a test for a link.
    EXPECT_FALSE(withFields(R"("htmlLink": "not a link")")->htmlLink.has_value());
}

TEST(EventMapper, IdentityFieldsAreKeptAsReceived)
{
    // Upper and lower case are mixed in the ids and the calendar name so that any case folding on
    // the way would fail the comparisons.
    const auto m = EventMapper::meeting(event(R"({"id": "Ab_c-1_20250304T010000Z", "iCalUID": "X@google.com",
        "updated": "2025-03-01T10:00:00.123Z", "recurringEventId": "Ab_c-1",
        "start": {"dateTime": "2025-03-04T09:00:00Z"}, "end": {"dateTime": "2025-03-04T10:00:00Z"}})"),
                                        QStringLiteral("Team_Cal@group.calendar.google.com"), seoul);
    ASSERT_TRUE(m);
    // The id joins calendar and event id with a bar, which keeps the same event seen in two
    // calendars apart.
    EXPECT_EQ(m->id, QStringLiteral("Team_Cal@group.calendar.google.com|Ab_c-1_20250304T010000Z"));
    EXPECT_EQ(m->eventID, QStringLiteral("Ab_c-1_20250304T010000Z"));
    EXPECT_EQ(m->calendarID, QStringLiteral("Team_Cal@group.calendar.google.com"));
    EXPECT_EQ(m->iCalUID, QStringLiteral("X@google.com"));
    // The update time stays text; it is not parsed and written out again.
    EXPECT_EQ(m->updated, QStringLiteral("2025-03-01T10:00:00.123Z"));
    EXPECT_EQ(m->recurringEventID, QStringLiteral("Ab_c-1"));
}

TEST(EventMapper, AttendeesAndTheUser)
{
    const QByteArray times = R"("start": {"dateTime": "2025-03-04T09:00:00Z"}, "end": {"dateTime": "2025-03-04T10:00:00Z"})";
    // The attendee number is what remains after entries without an address are dropped. An empty
    // selfResponse means no answer was found for the user.
    struct Case {
        const char *name;
        QByteArray fields;
        std::optional<QString> selfResponse;
        bool organizedByMe;
        size_t attendees;
    };
    // An attendee without address is dropped before its flags count, so the first row yields
    // neither an answer nor an organizer. With two self entries the first gives the answer, but
    // both stay in the list. The user organizes when the organizer is marked self, or when one
    // attendee is both self and organizer; the two flags spread over two attendees do not add up.
    const std::vector<Case> cases = {
        {"user without address is skipped",
         R"("attendees": [{"self": true, "organizer": true, "responseStatus": "accepted"}, {"email": "b@x.com"}])",
         std::nullopt, false, 1},
        {"first self wins",
         R"("attendees": [{"email": "me@x.com", "self": true, "responseStatus": "declined"},
                          {"email": "me@x.com", "self": true, "responseStatus": "accepted"}])",
         QStringLiteral("declined"), false, 2},
        {"organizer self without attendees", R"("organizer": {"email": "me@x.com", "self": true})", std::nullopt, true, 0},
        {"attendee both self and organizer",
         R"("organizer": {"email": "group@x.com"}, "attendees": [{"email": "me@x.com", "self": true, "organizer": true}])",
         std::nullopt, true, 1},
        {"self and organizer on different attendees",
         R"("attendees": [{"email": "me@x.com", "self": true, "organizer": false}, {"email": "o@x.com", "organizer": true}])",
         std::nullopt, false, 2},
        {"flags false", R"("organizer": {"email": "me@x.com", "self": false})", std::nullopt, false, 0},
    };
    for (const Case &c : cases) {
        const auto m = map("{\"id\": \"a\", " + times + ", " + c.fields + "}");
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->selfResponse, c.selfResponse) << c.name;
        EXPECT_EQ(m->isOrganizedByMe, c.organizedByMe) << c.name;
        EXPECT_EQ(m->attendees.size(), c.attendees) << c.name;
    }

    const auto m = map("{\"id\": \"a\", " + times + R"(, "organizer": {"displayName": "No address"},
        "attendees": [{"email": "Room@Resource.Calendar.Google.com", "displayName": "Room", "resource": true, "responseStatus": "accepted"}]})");
    EXPECT_FALSE(m->organizerEmail.has_value());
    ASSERT_EQ(m->attendees.size(), 1u);
    // The address keeps its letter case. The single true is the resource flag; flags missing from
    // the JSON come out as false.
    EXPECT_EQ(m->attendees[0], (Attendee{QStringLiteral("Room@Resource.Calendar.Google.com"), QStringLiteral("Room"),
                                         QStringLiteral("accepted"), false, true, false, std::nullopt}));
}

// The events page of a realistic day: the mapping keeps what is a meeting and
// every meeting it makes holds the promises other parts rely on.
class EventMapperFixture : public ::testing::Test {
protected:
    // Runs once before the first test of this suite. A throw while decoding would leave the map
    // unset, and the items are read without a check, so the page must contain them.
    static void SetUpTestSuite()
    {
        const QByteArray bytes = QuorvantaTest::readFixture(QStringLiteral("calendar/events-page.json"));
        page = new GCalEventList(GCalEventList::fromJSON(JSONReader::parse(bytes)));
        // Keyed by event id, so a second event with the same id would replace the first and lower
        // the size.
        meetings = new QMap<QString, Meeting>;
        for (const GCalEvent &e : *page->items) {
            if (auto m = EventMapper::meeting(e, QStringLiteral("minji.park@tarvel.example"), seoul))
                meetings->insert(m->eventID, *m);
        }
    }
    static void TearDownTestSuite()
    {
        delete page;
        delete meetings;
    }
    // The id must exist in the map: operator[] on a non-const QMap inserts a default Meeting for
    // an unknown key, which would also change the shared map.
    static const Meeting &anchor(const char *id) { return (*meetings)[QString::fromLatin1(id)]; }

    // Static because the test framework creates a new fixture object for every test, while the
    // decoded page is to outlive them all.
    static inline GCalEventList *page = nullptr;
    static inline QMap<QString, Meeting> *meetings = nullptr;
};

TEST_F(EventMapperFixture, KeepsTheMeetings)
{
    // Of 250 events 56 drop out, which leaves the 194 expected below. As the map is keyed by event
    // id, that number also shows that no two kept events share one.
    EXPECT_EQ(page->items->size(), 250u);
    EXPECT_TRUE(page->nextPageToken.has_value());
    // 10 cancelled, 37 of ignored types, 9 without a readable start.
    EXPECT_EQ(meetings->size(), 194);
}

TEST_F(EventMapperFixture, EveryMeetingKeepsItsPromises)
{
    QMap<MeetingProvider::Value, int> providers;
    for (const Meeting &m : *meetings) {
        SCOPED_TRACE(m.eventID.toStdString());
        EXPECT_FALSE(m.title.isEmpty());
        EXPECT_GE(m.end, m.start);
        // QDateTime equality compares instants and ignores how they are expressed, so UTC needs
        // its own check.
        EXPECT_EQ(m.start.timeSpec(), Qt::UTC);
        EXPECT_TRUE(!m.location || !m.location->isEmpty());
        EXPECT_TRUE(!m.details || (!m.details->isEmpty() && !m.details->contains(QStringLiteral("<p>"))
                                   && !m.details->contains(QStringLiteral("&amp;"))));
        for (const Attendee &a : m.attendees)
            EXPECT_FALSE(a.email.isEmpty());
        // Holds for this page's events; the mapper itself leaves the link empty when its text is
        // unusable.
        EXPECT_TRUE(m.htmlLink.has_value());
        if (m.joinURL) {
            EXPECT_EQ(m.joinURL->scheme(), QStringLiteral("https"));
            // Links can come out of HTML text, where & is written as an entity; left undecoded, it
            // would break the query.
            EXPECT_FALSE(m.joinURL->toString().contains(QStringLiteral("&amp;")));
            providers[MeetingProvider(*m.joinURL).value()]++;
        }
        // The stored form reads back as the same meeting.
        const QByteArray stored = QJsonDocument(m.toJSON()).toJson(QJsonDocument::Compact);
        // A member that equality compares but toJSON leaves out fails here for any meeting that
        // has it set.
        EXPECT_EQ(Meeting::fromJSON(JSONReader::parse(stored)), m);
    }
    // Counts start at zero, so a provider without a link in the page fails. A new provider
    // therefore needs a matching event in the stored page.
    for (const MeetingProvider provider : MeetingProvider::allCases())
        EXPECT_GT(providers.value(provider.value()), 0) << provider.rawValue().toStdString();
}

TEST_F(EventMapperFixture, Anchors)
{
    const Meeting &zoom = anchor("anchorzoomovermeet");
    EXPECT_EQ(zoom.joinURL, QUrl(QStringLiteral("https://us02web.zoom.us/j/81234567890?pwd=QWxhZGRpbjpvcGVuIHNlc2FtZQ&uname=Minji")));
    EXPECT_TRUE(zoom.isOrganizedByMe);
    // Written as a sum because the sizes are unsigned and a subtraction could wrap around.
    EXPECT_EQ(zoom.otherAttendees().size() + 2, zoom.attendees.size()); // the user and a room

    const Meeting &allDay = anchor("anchorallday");
    EXPECT_TRUE(allDay.isAllDay);
    EXPECT_EQ(allDay.title, QStringLiteral("Offsite"));
    EXPECT_EQ(allDay.start, utc("2025-03-03T15:00:00Z"));
    // The answer is taken from the first self attendee, whereas the organizer check further down
    // looks beyond that one.
    EXPECT_EQ(allDay.selfResponse, QStringLiteral("tentative"));
    EXPECT_TRUE(allDay.isOrganizedByMe); // the second self attendee is an organizer
    EXPECT_EQ(allDay.attendees.size(), 2u);

    const Meeting &declined = anchor("anchordeclined");
    EXPECT_EQ(declined.selfResponse, QStringLiteral("declined"));
    EXPECT_FALSE(declined.isOrganizedByMe);
    EXPECT_EQ(declined.location, QStringLiteral("Gangnam office 3F, https://naver.me/5abcDEF"));
    EXPECT_EQ(declined.start, utc("2025-03-04T03:00:00Z"));
    // The location does contain a web link, but a link counts for joining only if it leads to a
    // meeting.
    EXPECT_FALSE(declined.joinURL.has_value());

    const Meeting &meetInText = anchor("anchormeetintext");
    EXPECT_EQ(meetInText.title, QStringLiteral("(No title)"));
    EXPECT_EQ(meetInText.joinURL, QUrl(QStringLiteral("https://meet.google.com/qwe-rtyu-iop")));
    // The join link is copied out, not cut out: it remains in the text, and the paragraph break
    // becomes an empty line.
    EXPECT_EQ(meetInText.details, QStringLiteral("Join here: https://meet.google.com/qwe-rtyu-iop\n\nThanks"));

    const Meeting &backwards = anchor("anchorbackwards");
    EXPECT_EQ(backwards.end, backwards.start);
    EXPECT_FALSE(backwards.details.has_value());

    // A single occurrence has its own event id with the start time as suffix, while
    // recurringEventID holds the bare series id shared by its occurrences.
    const Meeting &standup = anchor("anchorseries_20250304T010000Z");
    EXPECT_EQ(standup.recurringEventID, QStringLiteral("anchorseries"));
    EXPECT_EQ(MeetingProvider(*standup.joinURL), MeetingProvider::teams);
    EXPECT_EQ(standup.id, QStringLiteral("minji.park@tarvel.example|anchorseries_20250304T010000Z"));
}

// Outside text of any length maps without runaway pattern work.
TEST(EventMapper, HundredKilobyteDescription)
{
    // The pieces come to about 116,000 characters of unclosed tags, unclosed attributes and Zoom
    // links without a number. The one usable link stands at the very end, so the search must get
    // past a thousand near misses to find it.
    QString description = QStringLiteral("<p>Notes ") + QStringLiteral("<a href=\"https://x.").repeated(4000)
        + QStringLiteral("<script").repeated(3000) + QStringLiteral("https://zoom.us/j/ ").repeated(1000)
        + QStringLiteral(" https://acme.webex.com/meet/kim</p>");
    ASSERT_GE(description.size(), 100 * 1024);
    GCalEvent e;
    e.id = QStringLiteral("long");
    e.start = GCalTime{QStringLiteral("2025-03-04T09:00:00Z"), std::nullopt};
    e.end = GCalTime{QStringLiteral("2025-03-04T10:00:00Z"), std::nullopt};
    e.description = description;
    // A second long text, made of one repeated character with no link in it.
    e.location = QString(100 * 1024, u'-');
    const auto m = EventMapper::meeting(e, QStringLiteral("primary"), seoul);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->joinURL, QUrl(QStringLiteral("https://acme.webex.com/meet/kim")));
}
