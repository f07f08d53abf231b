/*
 * Covers a day's schedule both as a value and as a file: encoding, strict decoding, the account
 * and day it applies to, equality, and saving, loading and removing the record. The tests start
 * from the same two-meeting snapshot, built anew on each call so that one test can alter its copy
 * freely, and those that touch the disk work in a TempDir of their own.
 */
#include "Models/ScheduleStore.h"

#include "Support/StoredJSON.h"
#include "testkit/CapturingReporter.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using QuorvantaTest::CapturedLog;
using QuorvantaTest::TempDir;

namespace {

Meeting meeting(const QString &eventID, const QString &updated)
{
    // The fields set here are what the round trip compares, so a field left at its default is
    // tested less strictly. The end is derived from the start: 09:30 plus 1800 seconds gives 10:00
    // UTC.
    Meeting m;
    m.id = QStringLiteral("primary|") + eventID;
    m.eventID = eventID;
    m.calendarID = QStringLiteral("primary");
    m.title = QStringLiteral("Weekly sync");
    m.start = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    m.end = m.start.addSecs(1800);
    m.location = QStringLiteral("Room 4");
    m.attendees.push_back(Attendee{QStringLiteral("kim@example.com"), QStringLiteral("Kim"), QStringLiteral("accepted")});
    m.joinURL = QUrl(QStringLiteral("https://meet.example.com/abc"));
    m.updated = updated;
    return m;
}

ScheduleSnapshot snapshot()
{
    // The address is given in mixed case on purpose: the tests below look for both spellings in
    // the file and match the account in other cases.
    return {ScheduleSnapshot::accountReference("Me@Example.com"), "2026-03-02",
            {meeting("e1", "2026-03-01T10:00:00.000Z"), meeting("e2", "2026-03-01T11:00:00.000Z")}};
}

} // namespace

TEST(ScheduleSnapshots, RoundTripThroughTheRecordFile)
{
    TempDir dir;
    const QString path = dir.filePath("schedule.json");
    ScheduleStore::save(snapshot(), path);
    const QByteArray written = dir.read("schedule.json");
    EXPECT_FALSE(written.contains("Me@Example.com"));
    EXPECT_FALSE(written.contains("me@example.com"));
    EXPECT_EQ(ScheduleStore::load(path), snapshot());
}

TEST(ScheduleSnapshots, AllMembersAreRequired)
{
    QJsonObject full = snapshot().toJSON();
    // Only a DecodingError counts as a refusal; an exception of another type leaves the lambda and
    // fails the test.
    const auto decodes = [](const QJsonObject &object) {
        try {
            ScheduleSnapshot::fromJSON(JSONReader(object));
            return true;
        } catch (const DecodingError &) {
            return false;
        }
    };
    EXPECT_TRUE(decodes(full));
    QJsonObject empty = full;
    empty.insert("meetings", QJsonArray());
    EXPECT_TRUE(decodes(empty));
    EXPECT_TRUE(ScheduleSnapshot::fromJSON(JSONReader(empty)).meetings.empty());
    QJsonObject extra = full;
    extra.insert("version", 9);
    EXPECT_TRUE(decodes(extra));

    for (const char *key : {"account", "day", "meetings"}) {
        QJsonObject without = full;
        without.remove(key);
        EXPECT_FALSE(decodes(without)) << key;
    }
    QJsonObject badMeeting = full;
    QJsonArray meetings = full.value("meetings").toArray();
    // Qt's JSON containers hand out copies, so the damaged meeting has to be put back into the
    // array and the array back into the object. One bad entry beside a good one must fail the
    // whole snapshot.
    QJsonObject broken = meetings.at(1).toObject();
    broken.remove("start");
    meetings.replace(1, broken);
    badMeeting.insert("meetings", meetings);
    EXPECT_FALSE(decodes(badMeeting));

    // Through the file: absent, and the file is set aside.
    TempDir dir;
    dir.write("schedule.json", QJsonDocument(badMeeting).toJson());
    EXPECT_FALSE(ScheduleStore::load(dir.filePath("schedule.json")));
    EXPECT_FALSE(dir.exists("schedule.json"));
}

TEST(ScheduleSnapshots, AppliesOnlyToItsAccountAndDay)
{
    const ScheduleSnapshot s = snapshot();
    EXPECT_TRUE(s.appliesTo("me@example.com", "2026-03-02"));
    EXPECT_TRUE(s.appliesTo("ME@EXAMPLE.COM", "2026-03-02"));
    EXPECT_FALSE(s.appliesTo("other@example.com", "2026-03-02"));
    EXPECT_FALSE(s.appliesTo("me@example.com", "2026-03-01"));
}

TEST(ScheduleSnapshots, EqualityComparesMeetingsFieldByField)
{
    ScheduleSnapshot newer = snapshot();
    // Only the second meeting's updated text differs, so equality has to look inside the list,
    // past its length and ids.
    newer.meetings[1].updated = QStringLiteral("2026-03-01T12:00:00.000Z");
    EXPECT_NE(newer, snapshot());
    EXPECT_EQ(snapshot(), snapshot());
}

TEST(ScheduleSnapshots, RemovingIsQuietUnlessItFails)
{
    TempDir dir;
    CapturedLog log;
    const QString path = dir.filePath("schedule.json");
    ScheduleStore::save(snapshot(), path);
    ScheduleStore::remove(path);
    // The second call finds no file, which must not be logged as a failure.
    ScheduleStore::remove(path);
    EXPECT_FALSE(dir.exists("schedule.json"));
    EXPECT_TRUE(log.flushed().empty());

    // Something that is no file stays, and the failure is logged.
    QDir().mkpath(dir.filePath("schedule.json/inner"));
    ScheduleStore::remove(path);
    EXPECT_TRUE(dir.exists("schedule.json/inner"));
    const auto entries = log.flushed();
    // An assertion rather than an expectation, because the lines below index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].event, QStringLiteral("schedule.remove_failed"));
    EXPECT_EQ(entries[0].level, Log::Level::error);
    EXPECT_EQ(entries[0].cat, Log::Category::calendar);
    EXPECT_EQ(entries[0].fields->value("error.type"), "QuorvantaKit.FileError");
    EXPECT_FALSE(entries[0].fields->contains("offline"));
}
