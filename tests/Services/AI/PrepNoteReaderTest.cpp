/*
 * Checks how the reader of a note is put together from the signed-in address, the people
 * directory, the calendar's self attendee and the Slack account record, and which words of the
 * reader's names and address are kept out of searches. Two tests go through the asynchronous
 * reader() with sources that log their use in a shared Recorded; the table test calls assemble()
 * with the values directly, and the last one fills in a reader by hand.
 */
#include "Services/AI/PrepNoteReader.h"

#include "testkit/AwaitTask.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

Attendee attendee(const char *email, std::optional<QString> name, bool isSelf)
{
    Attendee a;
    a.email = QString::fromUtf8(email);
    a.name = std::move(name);
    a.isSelf = isSelf;
    return a;
}

// Has two self attendees on purpose. The first one's name counts; "Second Self" appears in no
// expected result, not even when the first name is blank.
Meeting meetingWithSelf(std::optional<QString> selfName)
{
    Meeting meeting;
    meeting.id = u"primary|r"_s;
    meeting.attendees = {attendee("kim@corp.example", u"Kim"_s, false),
                         attendee("me@corp.example", std::move(selfName), true),
                         attendee("me2@corp.example", u"Second Self"_s, true)};
    return meeting;
}

PeopleDirectory::Person named(const char *name)
{
    PeopleDirectory::Person person;
    person.name = QString::fromUtf8(name);
    return person;
}

// The name is padded with blanks to show that it gets trimmed to "jun.slack". The team is there
// because a record without one is ignored.
const QVariant slackRecord(QByteArray(R"({"name":"  jun.slack ","team":"Corp"})"));

// What the reader was read from, and how often each source was asked.
struct Recorded {
    std::optional<QString> email;
    std::optional<PeopleDirectory::Person> person;
    std::optional<QVariant> slack;
    // Lets a test tell a directory that was never asked from one that found nobody.
    int directoryCalls = 0;
    std::optional<QString> askedFor;
};

// Holds its own share of the record, so the record lives as long as the task does.
QCoro::Task<std::optional<PeopleDirectory::Person>> lookUp(std::shared_ptr<Recorded> recorded, std::optional<QString> email)
{
    ++recorded->directoryCalls;
    recorded->askedFor = email;
    co_return recorded->person;
}

// The lambdas read the record when they are called, so a test may still fill it in after building
// the sources.
PrepNoteReader::Sources sourcesOf(const std::shared_ptr<Recorded> &recorded)
{
    PrepNoteReader::Sources sources;
    sources.currentEmail = [recorded] { return recorded->email; };
    sources.person = [recorded](std::optional<QString> email) { return lookUp(recorded, std::move(email)); };
    sources.slackAccountInfo = [recorded] { return recorded->slack; };
    return sources;
}

} // namespace

// With all sources answering, the directory supplies the name and the others follow as Slack
// first, then calendar, both trimmed. The address keeps its capitals, both in the reader and in
// the directory lookup.
TEST(PrepNoteReader, PrefersTheDirectoryNameAndKeepsTheCalendarNameAsAnother)
{
    auto recorded = std::make_shared<Recorded>();
    recorded->email = u"Me@Corp.example"_s;
    recorded->person = named("Min-jun Kim");
    recorded->slack = slackRecord;
    const PrepNoteReader reader =
        QuorvantaTest::await(PrepNoteReader::reader(meetingWithSelf(u" Minjun K. "_s), sourcesOf(recorded)));
    EXPECT_EQ(recorded->askedFor, u"Me@Corp.example"_s);
    EXPECT_EQ(reader.email, u"Me@Corp.example"_s);
    EXPECT_EQ(reader.name, u"Min-jun Kim"_s);
    EXPECT_EQ(reader.otherNames, (QStringList{u"jun.slack"_s, u"Minjun K."_s}));
}

// The directory is looked up by address, so without one it is not asked even though it holds a
// person. The calendar name then serves as the name and is also listed among the others.
TEST(PrepNoteReader, WithoutAnAccountAsksNoDirectory)
{
    auto recorded = std::make_shared<Recorded>();
    recorded->person = named("Never Used");
    const PrepNoteReader reader =
        QuorvantaTest::await(PrepNoteReader::reader(meetingWithSelf(u"  Jane Doe "_s), sourcesOf(recorded)));
    EXPECT_EQ(recorded->directoryCalls, 0);
    EXPECT_FALSE(reader.email.has_value());
    EXPECT_EQ(reader.name, u"Jane Doe"_s);
    EXPECT_EQ(reader.otherNames, QStringList{u"Jane Doe"_s});
}

TEST(PrepNoteReader, FallsBackSourceBySource)
{
    // The directory's name is taken untrimmed, the calendar's is trimmed, and a blank one counts
    // as absent. Slack's name goes only into the other names, so with Slack alone the name stays
    // empty. Its record may be bytes or text, but needs to parse and have a team.
    const struct {
        const char *label;
        std::optional<PeopleDirectory::Person> person;
        std::optional<QString> selfName; // absent: no self attendee at all
        bool hasSelf;
        std::optional<QVariant> slack;
        std::optional<QString> name;
        QStringList otherNames;
    } cases[] = {
        {"blank calendar name", std::nullopt, u" \n\t"_s, true, std::nullopt, std::nullopt, {}},
        {"directory entry without a name", PeopleDirectory::Person{}, u"Cal"_s, true, std::nullopt, u"Cal"_s, {u"Cal"_s}},
        {"directory name kept as it is", named(" Dir "), u"Cal"_s, true, std::nullopt, u" Dir "_s, {u"Cal"_s}},
        {"no self attendee", named("Dir"), std::nullopt, false, slackRecord, u"Dir"_s, {u"jun.slack"_s}},
        {"Slack value that is no record", std::nullopt, u"Cal"_s, true, QVariant(QByteArray("not json")), u"Cal"_s, {u"Cal"_s}},
        {"Slack record without team", std::nullopt, u"Cal"_s, true, QVariant(QByteArray(R"({"name":"x"})")), u"Cal"_s, {u"Cal"_s}},
        {"Slack record stored as text", std::nullopt, std::nullopt, false, QVariant(u"{\"name\":\"Ann\",\"team\":\"T\"}"_s), std::nullopt, {u"Ann"_s}},
        {"Slack name blank", std::nullopt, std::nullopt, false, QVariant(QByteArray(R"({"name":"  ","team":"T"})")), std::nullopt, {}},
        {"Slack value of another type", std::nullopt, std::nullopt, false, QVariant(42), std::nullopt, {}},
    };
    for (const auto &c : cases) {
        Meeting meeting = meetingWithSelf(c.selfName);
        // Replaces the whole list, because meetingWithSelf() puts in self attendees whatever name
        // it is given.
        if (!c.hasSelf)
            meeting.attendees = {attendee("kim@corp.example", u"Kim"_s, false)};
        const PrepNoteReader reader =
            PrepNoteReader::assemble(u"me@corp.example"_s, c.person, meeting, c.slack);
        EXPECT_EQ(reader.name, c.name) << c.label;
        EXPECT_EQ(reader.otherNames, c.otherNames) << c.label;
    }
}

// Names are lowercased and split at anything but letters and digits, the underscore included, so
// "Zoë_2" gives "zoë" and "2". The address adds its whole local part, the pieces of that part and
// the first label of the domain: "acme", but neither "co" nor "kr".
TEST(PrepNoteReader, ExcludesTheWordsOfTheReadersNamesAndAddress)
{
    PrepNoteReader reader;
    reader.email = u"First.Last+Tag@Acme.co.kr"_s;
    reader.name = u"Kim Min-jun"_s;
    reader.otherNames = {u"O'Brien"_s, u"김민준 (PM)"_s, u"Zoë_2"_s};
    const QSet<QString> expected{u"kim"_s,        u"min"_s,   u"jun"_s,  u"o"_s,    u"brien"_s, u"김민준"_s,
                                 u"pm"_s,         u"zoë"_s,   u"2"_s,    u"first.last+tag"_s,
                                 u"first"_s,      u"last"_s,  u"tag"_s,  u"acme"_s};
    EXPECT_EQ(reader.searchExclusions(), expected);

    // A reader without names or address excludes nothing, and neither does an address that has no
    // @ sign.
    EXPECT_TRUE(PrepNoteReader{}.searchExclusions().isEmpty());
    PrepNoteReader noAt;
    noAt.email = u"nobody"_s;
    EXPECT_TRUE(noAt.searchExclusions().isEmpty());
    PrepNoteReader oddAddress;
    // Split at the first @, this gives "a..b" and "@x.y". The empty piece between the two dots is
    // dropped, and the domain is cut at its first dot, leaving "@x".
    oddAddress.email = u"a..b@@x.y"_s;
    EXPECT_EQ(oddAddress.searchExclusions(), (QSet<QString>{u"a..b"_s, u"a"_s, u"b"_s, u"@x"_s}));
}
