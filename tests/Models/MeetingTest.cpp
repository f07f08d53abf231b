/*
 * Checks the Meeting record: the values it derives, its equality and hash, and its JSON form. Most
 * tests start from sample(), a plain one-hour meeting, or from full(), which adds the optional
 * fields, and change one field to see which results move. The derived keys get the closest look,
 * since alertKey() and prepVersion() must react to some edits and ignore others. roundTrip() sends
 * a meeting through toJSON(), real JSON bytes and fromJSON(), while the strictness test edits the
 * JSON object and expects the path of the offending field in the DecodingError.
 */
#include "Models/Meeting.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QDateTime utc(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

// Builds the common starting point with its optional meeting fields unset. Tests rely on the order
// of the attendees: 0 is the user, 1 a room and 2 a guest. The user's address has capitals on
// purpose, which the fingerprint test needs to show lower-casing.
Meeting sample()
{
    Meeting m;
    m.id = QStringLiteral("primary|e1");
    m.eventID = QStringLiteral("e1");
    m.calendarID = QStringLiteral("primary");
    m.title = QStringLiteral("Design review");
    m.start = utc(1741048200); // 2025-03-04T00:30:00Z
    m.end = utc(1741051800);
    m.attendees = {
        Attendee{QStringLiteral("Me@Example.com"), QStringLiteral("Me"), QStringLiteral("accepted"), true, false, true, {}},
        Attendee{QStringLiteral("room-4f@resource.example.com"), QStringLiteral("Room 4F"), {}, false, true, false, {}},
        Attendee{QStringLiteral("kim@example.com"), QStringLiteral("Kim"), QStringLiteral("needsAction"), false, false, false,
                 QUrl(QStringLiteral("https://photos.example.com/kim.jpg"))},
    };
    return m;
}

// Fills the fields that sample() leaves unset, so a field lost in JSON or in a comparison shows
// up. A new optional field of Meeting belongs here too, or the round trip would not notice its
// loss.
Meeting full()
{
    Meeting m = sample();
    m.iCalUID = QStringLiteral("uid-1@google.com");
    m.location = QStringLiteral("Room 4F");
    m.details = QStringLiteral("Agenda\nItems");
    m.organizerEmail = QStringLiteral("me@example.com");
    m.selfResponse = QStringLiteral("accepted");
    m.joinURL = QUrl(QStringLiteral("https://example.zoom.us/j/123?pwd=a&b=c"));
    m.htmlLink = QUrl(QStringLiteral("https://www.google.com/calendar/event?eid=abc"));
    m.updated = QStringLiteral("2025-03-01T10:00:00.123Z");
    m.isOrganizedByMe = true;
    m.recurringEventID = QStringLiteral("series1");
    return m;
}

// Goes through serialized bytes rather than handing over the QJsonObject, so text encoding and
// parsing are covered as well.
Meeting roundTrip(const Meeting &m)
{
    const QByteArray bytes = QJsonDocument(m.toJSON()).toJson();
    return Meeting::fromJSON(JSONReader::parse(bytes));
}

} // namespace

TEST(Meeting, OnlyADeclineIsDeclinedAndNoAnswerIsAttending)
{
    struct Case {
        std::optional<QString> response;
        bool declined;
    };
    for (const Case &c : {Case{std::nullopt, false}, Case{QStringLiteral("accepted"), false},
                          Case{QStringLiteral("tentative"), false}, Case{QStringLiteral("needsAction"), false},
                          Case{QStringLiteral("declined"), true}}) {
        Meeting m = sample();
        m.selfResponse = c.response;
        EXPECT_EQ(m.isDeclined(), c.declined) << c.response.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(m.isAttended(), !c.declined) << c.response.value_or(QStringLiteral("(none)")).toStdString();
        // An all-day meeting does not count as attended, whatever the response was.
        m.isAllDay = true;
        EXPECT_FALSE(m.isAttended()) << "all day";
    }
}

TEST(Meeting, AlertKeyUsesIdAndWholeStartSeconds)
{
    // The key is the id, "@" and the start in seconds since the epoch. Fractions are cut toward
    // zero: -1500 ms gives -1, not -2, and 999 ms gives 0.
    Meeting m = sample();
    m.start = utc(120);
    EXPECT_EQ(m.alertKey(), QStringLiteral("primary|e1@120"));
    m.start = QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC);
    EXPECT_EQ(m.alertKey(), QStringLiteral("primary|e1@-1"));
    m.start = QDateTime::fromMSecsSinceEpoch(999, Qt::UTC);
    EXPECT_EQ(m.alertKey(), QStringLiteral("primary|e1@0"));
}

TEST(Meeting, PrepVersionFollowsContentNotPresentation)
{
    const Meeting base = full();
    const QString version = base.prepVersion();
    // The start seconds stand in plain text after the hash, so the version tells its start time
    // without being decoded.
    EXPECT_TRUE(version.endsWith(QStringLiteral("@1741048200"))) << version.toStdString();

    // The reference covers the six parts joined by U+001F, addresses sorted and lower-cased.
    const QChar us(0x1F);
    const QString expectedInput = QStringLiteral("Design review") + us + "1741048200" + us + "1741051800" + us
        + "Agenda\nItems" + us + "Room 4F" + us + "kim@example.com,me@example.com,room-4f@resource.example.com";
    EXPECT_EQ(version, Log::ref(expectedInput) + QStringLiteral("@1741048200"));

    using Change = std::function<void(Meeting &)>;
    // Edits that must leave the version alone. The last two work because addresses are lower-cased
    // and sorted before they are hashed.
    const std::vector<std::pair<const char *, Change>> unchanged = {
        {"attendee name", [](Meeting &m) { m.attendees[2].name = QStringLiteral("Other"); }},
        {"response", [](Meeting &m) { m.attendees[2].response = QStringLiteral("declined"); }},
        {"photo", [](Meeting &m) { m.attendees[2].photoURL.reset(); }},
        {"updated", [](Meeting &m) { m.updated = QStringLiteral("later"); }},
        {"links", [](Meeting &m) { m.joinURL.reset(); m.htmlLink.reset(); }},
        {"flags", [](Meeting &m) { m.isOrganizedByMe = false; m.attendees[0].isSelf = false; }},
        {"email case", [](Meeting &m) { m.attendees[2].email = QStringLiteral("KIM@EXAMPLE.COM"); }},
        {"attendee order", [](Meeting &m) { std::swap(m.attendees[0], m.attendees[2]); }},
    };
    for (const auto &[name, change] : unchanged) {
        // A fresh copy for each row keeps the edits from adding up.
        Meeting m = base;
        change(m);
        EXPECT_EQ(m.prepVersion(), version) << name;
    }

    // Each of these edits touches one of the six hashed parts, so the version has to differ.
    // Moving start or end by a single second is enough.
    const std::vector<std::pair<const char *, Change>> changed = {
        {"title", [](Meeting &m) { m.title += u'!'; }},
        {"start", [](Meeting &m) { m.start = m.start.addSecs(1); }},
        {"end", [](Meeting &m) { m.end = m.end.addSecs(1); }},
        {"details", [](Meeting &m) { m.details = QStringLiteral("Other"); }},
        {"location", [](Meeting &m) { m.location.reset(); }},
        {"attendee added", [](Meeting &m) { m.attendees.push_back(Attendee{QStringLiteral("lee@example.com")}); }},
        {"attendee removed", [](Meeting &m) { m.attendees.pop_back(); }},
    };
    for (const auto &[name, change] : changed) {
        Meeting m = base;
        change(m);
        EXPECT_NE(m.prepVersion(), version) << name;
    }
}

TEST(Meeting, AbsentAndEmptyTextGiveTheSameFingerprint)
{
    Meeting absent = sample();
    Meeting empty = sample();
    // The optional now holds an empty string instead of nothing. Both put an empty part between
    // the separators, so the hashes agree, although the two records themselves are not equal.
    empty.details = QString();
    empty.location = QString();
    EXPECT_EQ(absent.prepVersion(), empty.prepVersion());
}

TEST(Meeting, MovingAndStretching)
{
    // Moving the start changes both keys. Moving only the end changes the version but not the
    // alert key, which holds no end time.
    const Meeting base = sample();
    Meeting moved = base;
    moved.start = moved.start.addSecs(1);
    EXPECT_NE(moved.alertKey(), base.alertKey());
    EXPECT_NE(moved.prepVersion(), base.prepVersion());

    Meeting longer = base;
    longer.end = longer.end.addSecs(600);
    EXPECT_EQ(longer.alertKey(), base.alertKey());
    EXPECT_NE(longer.prepVersion(), base.prepVersion());
}

TEST(Meeting, OtherAttendeesLeaveOutTheUserAndResources)
{
    Meeting m = sample();
    const auto others = m.otherAttendees();
    // The user and the room are left out, so the guest is the only one of three to remain. ASSERT
    // guards the index below.
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].email, QStringLiteral("kim@example.com"));

    // Removes the guest, who is last in the list, leaving only entries that are filtered out.
    m.attendees.pop_back();
    EXPECT_TRUE(m.otherAttendees().empty());
}

TEST(Meeting, JoinServiceName)
{
    Meeting m = sample();
    EXPECT_FALSE(m.joinServiceName().has_value());
    m.joinURL = QUrl(QStringLiteral("https://us02web.zoom.us/j/1"));
    EXPECT_EQ(m.joinServiceName(), QStringLiteral("Zoom"));
    // A link of no known service still gives a name, the provider's fallback. Only a missing join
    // link gives none.
    m.joinURL = QUrl(QStringLiteral("mailto:someone@example.com"));
    EXPECT_EQ(m.joinServiceName(), QStringLiteral("Video call"));
}

TEST(Meeting, PromptTimeRangeTextInTheGivenZone)
{
    Meeting m = sample(); // 00:30 to 01:30 UTC
    const QLocale c(QLocale::English, QLocale::UnitedKingdom);
    // Seoul is nine hours ahead of UTC, so 00:30 becomes 09:30. New York is five hours behind on
    // this March date, before summer time, so the same instant reads 19:30.
    EXPECT_EQ(m.promptTimeRangeText(QTimeZone("Asia/Seoul"), c), QStringLiteral("09:30 \u2013 10:30"));
    EXPECT_EQ(m.promptTimeRangeText(QTimeZone("America/New_York"), c), QStringLiteral("19:30 \u2013 20:30"));
    const QString us = m.promptTimeRangeText(QTimeZone("America/New_York"), QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the beginning of each time is compared, because what follows the digits in a 12-hour
    // format comes from Qt's locale data.
    EXPECT_TRUE(us.startsWith(QStringLiteral("7:30"))) << us.toStdString();
    EXPECT_TRUE(us.contains(QStringLiteral(" \u2013 8:30"))) << us.toStdString();

    m.isAllDay = true;
    // The all-day text stays English under a Korean locale, and neither zone nor times appear in
    // it.
    EXPECT_EQ(m.promptTimeRangeText(QTimeZone("Asia/Seoul"), QLocale(QLocale::Korean)), QStringLiteral("All day"));
}

TEST(Meeting, Placeholder)
{
    const Meeting &p = Meeting::placeholder();
    EXPECT_EQ(p.id, QStringLiteral("placeholder"));
    EXPECT_EQ(p.eventID, QStringLiteral("placeholder"));
    EXPECT_EQ(p.calendarID, QStringLiteral("primary"));
    EXPECT_TRUE(p.title.isEmpty());
    // The start is the first day of year 1, and the end equals it, so the placeholder has no
    // length.
    EXPECT_EQ(p.start, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(p.end, p.start);
    EXPECT_TRUE(p.attendees.empty());
    EXPECT_FALSE(p.location || p.details || p.joinURL || p.iCalUID || p.updated);
    // Compares addresses: repeated calls have to return the same object, not equal copies.
    EXPECT_EQ(&p, &Meeting::placeholder());
    EXPECT_EQ(roundTrip(p), p);
}

TEST(Meeting, EqualityAndHashCoverEveryField)
{
    const Meeting a = full();
    Meeting b = full();
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.title = QStringLiteral("Other");
    EXPECT_NE(a, b);
    // Starting again from full() keeps the earlier difference from hiding whether the next field
    // is compared.
    b = full();
    b.attendees[1].isResource = false;
    EXPECT_NE(a, b);
    b = full();
    b.details = QString();
    Meeting c = full();
    c.details.reset();
    EXPECT_NE(b, c); // empty text is not absent in the record itself

    // a and full() are equal and collapse into one entry, so three inserts leave two. This needs
    // qHash and equality to agree.
    QSet<Meeting> set{a, full(), sample()};
    EXPECT_EQ(set.size(), 2);
}

TEST(Meeting, JSONRoundTripKeepsEveryField)
{
    const Meeting m = full();
    EXPECT_EQ(roundTrip(m), m);

    const QJsonObject object = m.toJSON();
    // Dates are written in UTC as ISO 8601 text with whole seconds when there is no fraction.
    EXPECT_EQ(object.value(QStringLiteral("start")).toString(), QStringLiteral("2025-03-04T00:30:00Z"));
    EXPECT_EQ(object.value(QStringLiteral("joinURL")).toString(), QStringLiteral("https://example.zoom.us/j/123?pwd=a&b=c"));
    const QJsonObject kim = object.value(QStringLiteral("attendees")).toArray().at(2).toObject();
    // The guest has both a response and a photo, so all seven attendee keys are present.
    // QJsonObject returns its keys sorted, which is why this list is alphabetical.
    EXPECT_EQ(kim.keys(), (QStringList{"email", "isOrganizer", "isResource", "isSelf", "name", "photoURL", "response"}));
}

TEST(Meeting, MinimalMeetingWritesExactlyTheRequiredKeys)
{
    Meeting m = sample();
    m.attendees.clear();
    QStringList keys = m.toJSON().keys();
    keys.sort();
    // Optional fields without a value are left out rather than written as null. The two flags are
    // written even when false, and an empty attendee list is written as an empty array, because
    // decoding requires these keys.
    EXPECT_EQ(keys, (QStringList{"attendees", "calendarID", "end", "eventID", "id", "isAllDay", "isOrganizedByMe", "start",
                                 "title"}));
    EXPECT_TRUE(m.toJSON().value(QStringLiteral("attendees")).toArray().isEmpty());
}

TEST(Meeting, DecodingIsStrict)
{
    const QJsonObject good = full().toJSON();
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> edit;
        // The path the error must report, with dots between levels and array positions counted
        // from zero, as in "attendees.1.isResource".
        const char *path; // empty: decodes
    };
    // For an optional field, null and a missing key both decode, but a value of the wrong type is
    // still an error. A required field fails when it is missing or null.
    const std::vector<Case> cases = {
        {"unknown key ignored", [](QJsonObject &o) { o.insert("extra", 1); }, ""},
        {"updated missing", [](QJsonObject &o) { o.remove("updated"); }, ""},
        {"optional null", [](QJsonObject &o) { o.insert("location", QJsonValue::Null); }, ""},
        {"isOrganizedByMe missing", [](QJsonObject &o) { o.remove("isOrganizedByMe"); }, "isOrganizedByMe"},
        {"attendees missing", [](QJsonObject &o) { o.remove("attendees"); }, "attendees"},
        {"title null", [](QJsonObject &o) { o.insert("title", QJsonValue::Null); }, "title"},
        {"optional wrong type", [](QJsonObject &o) { o.insert("details", 3); }, "details"},
        {"bad date", [](QJsonObject &o) { o.insert("start", "yesterday"); }, "start"},
        {"bad link", [](QJsonObject &o) { o.insert("joinURL", "not a link"); }, "joinURL"},
        {"attendee flag missing",
         [](QJsonObject &o) {
             // Qt's JSON values are copies, so the changed attendee has to be put back into the
             // list and the list back into the object. Without both steps the edit would be lost.
             QJsonArray list = o.value("attendees").toArray();
             QJsonObject a = list.at(1).toObject();
             a.remove("isResource");
             list.replace(1, a);
             o.insert("attendees", list);
         },
         "attendees.1.isResource"},
    };
    for (const Case &c : cases) {
        QJsonObject object = good;
        c.edit(object);
        const JSONReader reader{QJsonValue(object)};
        if (QByteArray(c.path).isEmpty()) {
            EXPECT_NO_THROW(Meeting::fromJSON(reader)) << c.name;
            continue;
        }
        try {
            Meeting::fromJSON(reader);
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // below and fails the test as well.
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.path(), QString::fromLatin1(c.path)) << c.name;
        }
    }
}
