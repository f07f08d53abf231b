/*
 * Decodes calendar event pages and calendar lists from JSON and checks the resulting records and
 * errors. Optional members that are absent or null become empty optionals, while a missing
 * required id or a value of the wrong type throws DecodingError for the whole document. The error
 * carries a dotted path to the bad value, which the tests read directly and through the log
 * description. Values are compared as received, since times are still plain text at this stage.
 */
#include "Models/GCalCalendarList.h"
#include "Models/GCalEventList.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"

#include <gtest/gtest.h>

namespace {

GCalEventList page(const QByteArray &json) { return GCalEventList::fromJSON(JSONReader::parse(json)); }

// The coding path of the failure, or "decoded".
QString failurePath(const QByteArray &json)
{
    // The decoded page is thrown away; only whether and where decoding stops matters. The word
    // returned on success differs from the empty path, which stands for a failure at the root.
    try {
        page(json);
        return QStringLiteral("decoded");
    } catch (const DecodingError &error) {
        return error.path();
    }
}

} // namespace

TEST(GCalEventList, ReadsEveryDeclaredField)
{
    // The start's timeZone and the attendee's "optional" flag have no counterpart in the values
    // expected below: members the records don't declare are passed over and cause no error.
    const GCalEventList list = page(R"({
      "kind": "calendar#events", "nextPageToken": "tok2",
      "items": [{
        "id": "e1", "status": "confirmed", "summary": "Sync", "description": "<p>Hi</p>",
        "location": "Room 1", "htmlLink": "https://www.google.com/calendar/event?eid=x",
        "hangoutLink": "https://meet.google.com/abc-defg-hij", "iCalUID": "e1@google.com",
        "updated": "2025-03-01T10:00:00.000Z", "eventType": "default",
        "start": {"dateTime": "2025-03-04T09:30:00+09:00", "timeZone": "Asia/Seoul"},
        "end": {"date": "2025-03-05"},
        "attendees": [{"email": "a@example.com", "displayName": "A", "responseStatus": "accepted",
                       "self": true, "resource": false, "organizer": true, "optional": true}],
        "organizer": {"email": "a@example.com", "displayName": "A", "self": true},
        "conferenceData": {"entryPoints": [{"entryPointType": "video", "uri": "https://meet.google.com/abc-defg-hij",
                                            "label": "meet.google.com/abc-defg-hij"}],
                           "conferenceSolution": {"key": {"type": "hangoutsMeet"}}},
        "recurringEventId": "series", "reminders": {"useDefault": true}
      }]})");
    EXPECT_EQ(list.nextPageToken, QStringLiteral("tok2"));
    // Guards the front() call that follows, which is undefined on an empty list.
    ASSERT_TRUE(list.items && list.items->size() == 1);
    const GCalEvent &e = list.items->front();
    EXPECT_EQ(e.id, QStringLiteral("e1"));
    EXPECT_EQ(e.status, QStringLiteral("confirmed"));
    EXPECT_EQ(e.description, QStringLiteral("<p>Hi</p>"));
    EXPECT_EQ(e.updated, QStringLiteral("2025-03-01T10:00:00.000Z"));
    // The first member is the dateTime and the second the date. Both stay as text, so the offset
    // +09:00 is still visible here.
    EXPECT_EQ(e.start, (GCalTime{QStringLiteral("2025-03-04T09:30:00+09:00"), std::nullopt}));
    EXPECT_EQ(e.end, (GCalTime{std::nullopt, QStringLiteral("2025-03-05")}));
    ASSERT_TRUE(e.attendees && e.attendees->size() == 1);
    // The false between the two true flags is the resource flag.
    EXPECT_EQ(e.attendees->front(), (GCalAttendee{QStringLiteral("a@example.com"), QStringLiteral("A"),
                                                  QStringLiteral("accepted"), true, false, true}));
    EXPECT_EQ(e.organizer, (GCalPerson{QStringLiteral("a@example.com"), QStringLiteral("A"), true}));
    ASSERT_TRUE(e.conferenceData && e.conferenceData->entryPoints);
    EXPECT_EQ(e.conferenceData->entryPoints->front().entryPointType, QStringLiteral("video"));
    EXPECT_EQ(e.recurringEventId, QStringLiteral("series"));
}

TEST(GCalEventList, AbsentMembers)
{
    // A page without items differs from one with an empty list: the optional itself is unset, so
    // callers have to test it before use.
    const GCalEventList empty = page("{}");
    EXPECT_FALSE(empty.items.has_value());
    EXPECT_FALSE(empty.nextPageToken.has_value());

    // An empty object is a present value with unset members, unlike a missing one. That is why
    // start equals a default GCalTime while end has no value.
    const GCalEventList list = page(R"({"items": [{"id": "e", "start": {}, "conferenceData": {},
                                        "attendees": [{"email": "x@example.com", "self": null}]}]})");
    const GCalEvent &e = list.items->front();
    EXPECT_EQ(e.start, GCalTime{});
    EXPECT_FALSE(e.end.has_value());
    EXPECT_FALSE(e.conferenceData->entryPoints.has_value());
    // For an optional member null means the same as absent; for the required id it is an error.
    EXPECT_FALSE(e.attendees->front().isSelf.has_value());
    EXPECT_FALSE(e.organizer.has_value());
}

TEST(GCalEventList, ABadValueFailsTheWholePageWithItsPath)
{
    // Array positions count from zero, and a missing key is reported under the path it would have
    // had, so the second item without id gives "items.1.id" although the first one is fine. Types
    // are not converted: the text "true" is no boolean and 7 is no id. When one attendee has two
    // bad values, the one read first is named, whatever the order in the JSON. A root of the wrong
    // type has an empty path.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {R"({"items": [{"id": "a"}, {"summary": "no id"}]})", "items.1.id"},
        {R"({"items": [{"id": 7}]})", "items.0.id"},
        {R"({"items": [{"id": null}]})", "items.0.id"},
        {R"({"items": [{"id": "a", "attendees": [{}, {"self": "true"}]}]})", "items.0.attendees.1.self"},
        // Attendee keys are read email, displayName, responseStatus, resource, organizer, self.
        {R"({"items": [{"id": "a", "attendees": [{"self": 1, "organizer": 1}]}]})", "items.0.attendees.0.organizer"},
        {R"({"items": [{"id": "a", "start": "2025-03-04"}]})", "items.0.start"},
        {R"({"items": [{"id": "a", "end": {"dateTime": 5}}]})", "items.0.end.dateTime"},
        {R"({"items": [{"id": "a", "conferenceData": {"entryPoints": [{"uri": []}]}}]})",
         "items.0.conferenceData.entryPoints.0.uri"},
        {R"({"items": [{"id": "a", "organizer": {"self": "yes"}}]})", "items.0.organizer.self"},
        {R"({"items": {"id": "a"}})", "items"},
        {R"({"nextPageToken": 2})", "nextPageToken"},
        {R"([])", ""},
    };
    for (const auto &[json, path] : cases)
        EXPECT_EQ(failurePath(json), path) << json.constData();
}

TEST(GCalEventList, TheLogNamesTheDecodePath)
{
    try {
        // Three good items come before the bad one, so its index is 3.
        page(R"({"items": [{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d", "start": {"date": 1}}]})");
        // Reached only if decoding succeeds; without it the test would pass with no check made.
        FAIL() << "decoded";
    } catch (const DecodingError &error) {
        // The path must arrive as a field of its own under this key, so a log entry shows where a
        // page broke.
        EXPECT_EQ(Log::describe(error).value(QStringLiteral("decode.path")).toString(),
                  QStringLiteral("items.3.start.date"));
    }
}

TEST(GCalCalendarList, Entries)
{
    // Calendar entries follow the same rules as events: the id is required, flags are optional.
    const auto list = GCalCalendarList::fromJSON(JSONReader::parse(R"({"items": [
        {"id": "me@example.com", "primary": true, "accessRole": "owner", "summary": "Me"},
        {"id": "team@group.calendar.google.com", "selected": false, "hidden": null}]})"));
    ASSERT_TRUE(list.items && list.items->size() == 2);
    // Comparing an optional with true also fails when it is unset, so this covers presence and
    // value in one step.
    EXPECT_EQ(list.items->at(0).primary, true);
    // Not stated and false must stay distinct: the first entry leaves "selected" out, the second
    // sets it to false.
    EXPECT_FALSE(list.items->at(0).selected.has_value());
    EXPECT_EQ(list.items->at(0).accessRole, QStringLiteral("owner"));
    EXPECT_EQ(list.items->at(1).selected, false);
    EXPECT_FALSE(list.items->at(1).hidden.has_value());

    // One entry without id fails the whole list; the good entry before it is not returned.
    EXPECT_THROW(GCalCalendarList::fromJSON(JSONReader::parse(R"({"items": [{"id": "a"}, {"primary": true}]})")),
                 DecodingError);
    // Being optional does not excuse a wrong type: "hidden" may be absent or null, but not text.
    EXPECT_THROW(GCalCalendarList::fromJSON(JSONReader::parse(R"({"items": [{"id": "a", "hidden": "no"}]})")),
                 DecodingError);
}
