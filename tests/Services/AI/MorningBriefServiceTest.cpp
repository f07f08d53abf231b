/*
 * Exercises the generation of a daily brief from its pure steps up to whole runs. The first tests
 * call the pure steps directly: choosing meetings, building mail queries, dropping shared
 * subjects, writing the prompt, reading the answer and cleaning the text. The generation tests
 * build a Rig, which points an Environment at a fake AI server, a fake mailbox and a temporary
 * folder, then script the servers before calling generate, because one call runs the whole path.
 * They then check the returned brief, the requests the servers saw, the log and the debug copy of
 * the prompt.
 */
#include "Services/AI/MorningBriefService.h"

#include "Support/AppInfo.h"

#include "testkit/AITestRig.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/GoogleTestClients.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace MorningBriefServiceTestCases {

using namespace Qt::StringLiterals;
using QuorvantaTest::await;
using namespace MorningBriefService;

namespace {

// Seoul is nine hours ahead of UTC with no summer time, so each expected instant can be worked out
// by hand: 12:00 there is 03:00 UTC.
const QTimeZone seoul("Asia/Seoul");
const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
// The reader's own address, shared by the attendee lists, the prep note reader and the fake
// mailbox, so that the reader can be recognised in all of them.
const QString me = u"jamie@corp.example"_s;
// 2026-03-02 18:00 in Seoul.
const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
// The day being briefed is the day after `now`, so a test that confused the two would show a
// different date.
const QDate briefDate(2026, 3, 3);

// Reads an "HH:mm" wall time in Seoul and returns the same instant in UTC. at("09:00") is 00:00
// UTC on March 3, while at("00:00") is 15:00 UTC on March 2, so early times fall on the previous
// UTC day.
QDateTime at(const char *time, QDate date = briefDate)
{
    return QDateTime(date, QTime::fromString(QString::fromLatin1(time), u"HH:mm"_s), seoul).toUTC();
}

// A name of nullopt stands for an attendee with an address only, which differs from one with an
// empty name.
Attendee person(const QString &email, std::optional<QString> name = std::nullopt, bool isSelf = false,
                bool isResource = false)
{
    Attendee a;
    a.email = email;
    a.name = std::move(name);
    a.isSelf = isSelf;
    a.isResource = isResource;
    return a;
}

// Both times fall on the brief day, so a meeting cannot run past midnight. The all-day flag, the
// reader's response and the organizer flag keep their defaults; tests that need them set them on
// the result.
Meeting meeting(const QString &id, const QString &title, const char *from, const char *to,
                std::vector<Attendee> attendees = {})
{
    Meeting m;
    m.id = id;
    m.eventID = id;
    m.calendarID = u"primary"_s;
    m.title = title;
    m.start = at(from);
    m.end = at(to);
    m.attendees = std::move(attendees);
    return m;
}

// The reader whose address and name the service uses to leave the reader out of mail searches and
// to write "you" in place of the name in the prompt, as the end-to-end test shows.
PrepNoteReader jamie()
{
    PrepNoteReader reader;
    reader.email = me;
    reader.name = u"Jamie Park"_s;
    return reader;
}

// Counts units, not code units: an emoji outside the basic plane, repeated 350 times, gives 350
// visible characters but a QString of size 700. The length limits under test depend on that
// difference.
QString repeated(const QString &unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

// The fake AI server, the fake mailbox and the environment pointed at both.
struct Rig {
    QuorvantaTest::AITestRig ai;
    QuorvantaTest::FakeGoogleServer google;
    QuorvantaTest::TokenScript tokens;
    std::shared_ptr<QuorvantaTest::RecordingClock> googleClock = std::make_shared<QuorvantaTest::RecordingClock>();
    QuorvantaTest::TempDir dir;
    Environment environment;

    // Sets the clock before any generation, since generatedAt is compared with `now` exactly. The
    // lambdas capture copies of the address, provider, clock and path rather than the Rig itself,
    // so they do not depend on `this`.
    Rig()
    {
        ai.clock->set(now);
        environment.clock = ai.clock;
        environment.zone = seoul;
        environment.locale = usEnglish;
        const QString base = google.gmailBase();
        auto provider = tokens.provider();
        auto clock = googleClock;
        // The mailbox gets its own recording clock, separate from the one that dates the brief.
        // The last argument reports `me` as the address of the account.
        environment.gmail = [base, provider, clock] {
            return GmailService(base, GoogleAPI::Client(provider, clock), [] { return std::optional(me); });
        };
        const QString path = debugPath();
        environment.debugInputPath = [path] { return path; };
    }

    // Lies in the temporary folder, so the generation tests neither read nor overwrite a debug
    // copy in the support folder.
    QString debugPath() const { return dir.filePath(debugInputFileName); }

    // Adds a message the fake can return by ID. It turns up in a search only once a test also
    // lists its ID with setMessageList for the exact query. The body is empty because the tests
    // look at subjects alone, and the internal date is nine hours before `now`.
    void mail(const QString &id, const QString &subject)
    {
        google.addMessage(QJsonObject{
            {"id", id},
            {"threadId", u"t-"_s + id},
            {"snippet", u"snippet of "_s + id},
            {"internalDate", "1772409600000"},
            {"payload",
             QJsonObject{{"mimeType", "text/plain"},
                         {"headers", QJsonArray{QJsonObject{{"name", "Subject"}, {"value", subject}},
                                                QJsonObject{{"name", "From"}, {"value", "someone@acme.io"}}}},
                         {"body", QJsonObject{{"size", 0}}}}},
        });
    }

    // Counts list and fetch requests alike, so zero proves that the mailbox was not touched at
    // all.
    int gmailRequests() { return google.count(u"/gmail/"_s); }

    // Runs one generation for noon on the brief day and waits for the result. The defaults
    // describe the ordinary case: mail allowed, a client present and nothing cancelled.
    Generated generate(std::vector<Meeting> meetings, PrepTexts prepTexts = {}, bool gmailAllowed = true,
                       bool withClient = true, Async::Context context = {})
    {
        // An empty optional stands for a missing AI client, which is a different case from a
        // client whose request fails.
        std::optional<KavriClient> client;
        if (withClient)
            client = ai.client;
        return await(generateWithReason(std::move(meetings), at("12:00"), std::move(prepTexts), jamie(), gmailAllowed,
                                        client, std::move(context), environment));
    }
};

// Gives nullopt both when the entry has no fields at all and when this one is missing, so a test
// can also assert that a field was not logged.
std::optional<QString> field(const Log::Entry &entry, const char *name)
{
    if (!entry.fields || !entry.fields->contains(QString::fromLatin1(name)))
        return std::nullopt;
    return entry.fields->value(QString::fromLatin1(name));
}

} // namespace

// ---- Reasons ----

TEST(MorningBrief, EmptyReasonRawValues)
{
    // Checked in both directions, so a raw value that could be written but not read back would
    // fail here.
    const std::pair<EmptyReason, const char *> cases[] = {
        {EmptyReason::noKavri, "no_kavri"},
        {EmptyReason::noMeetings, "no_meetings"},
        {EmptyReason::kavriFailed, "kavri_failed"},
        {EmptyReason::parseFailed, "parse_failed"},
    };
    for (const auto &[reason, raw] : cases) {
        EXPECT_EQ(rawValue(reason), QString::fromLatin1(raw));
        EXPECT_EQ(emptyReasonFromRaw(QString::fromLatin1(raw)), reason);
    }
    // Reading is case-sensitive, and an unknown or null string gives no reason rather than a
    // default one.
    EXPECT_EQ(emptyReasonFromRaw(u"No_Kavri"_s), std::nullopt);
    EXPECT_EQ(emptyReasonFromRaw(QString()), std::nullopt);
}

// ---- Selection ----

TEST(MorningBrief, SelectionDropsAllDayAndDeclinedAndKeepsTenByStableStart)
{
    // The inputs cover each rule apart: all-day and declined meetings go, while a tentative answer
    // counts as attending.
    std::vector<Meeting> meetings;
    Meeting allDay = meeting(u"all"_s, u"Holiday"_s, "00:00", "23:59");
    allDay.isAllDay = true;
    meetings.push_back(allDay);
    Meeting declined = meeting(u"no"_s, u"Declined"_s, "08:00", "09:00");
    declined.selfResponse = u"declined"_s;
    meetings.push_back(declined);
    Meeting tentative = meeting(u"maybe"_s, u"Tentative"_s, "08:00", "09:00");
    tentative.selfResponse = u"tentative"_s;
    meetings.push_back(tentative);
    // Twelve more, given latest first; two share the 10:00 start.
    for (int i = 11; i >= 0; --i)
        meetings.push_back(meeting(u"m%1"_s.arg(i), u"Sync %1"_s.arg(i),
                                   QString(u"%1:00"_s).arg(9 + i, 2, 10, QChar(u'0')).toLatin1().constData(), "22:00"));
    // Added after m1, which also starts at 10:00. Only a stable sort keeps m1 ahead of it.
    meetings.push_back(meeting(u"tie"_s, u"Tie"_s, "10:00", "10:30"));

    const std::vector<Meeting> chosen = selected(meetings);
    QStringList ids;
    for (const Meeting &m : chosen)
        ids << m.id;
    // Fourteen meetings are eligible and ten are kept. "maybe" at 08:00 comes first, m0 starts at
    // 09:00, m1 and "tie" share 10:00, and m2 to m7 run from 11:00 to 16:00. The cut comes after
    // the sort, so m8 to m11 are lost although they were given first.
    EXPECT_EQ(ids, (QStringList{u"maybe"_s, u"m0"_s, u"m1"_s, u"tie"_s, u"m2"_s, u"m3"_s, u"m4"_s, u"m5"_s, u"m6"_s,
                                u"m7"_s}));
}

// ---- Mail query and subjects ----

TEST(MorningBrief, MaterialQueryForPeopleTitlesAndTopics)
{
    const QSet<QString> exclusions = jamie().searchExclusions();

    // The title holds only the names of the attendees and so gives no topic to search for. The
    // query falls back to their addresses, in lower case, in both directions and over seven days.
    // The reader is left out, since the reader's address would match nearly the whole mailbox.
    Meeting oneOnOne = meeting(u"a"_s, u"Dana / Eli"_s, "09:00", "10:00",
                               {person(me, u"Jamie Park"_s, true), person(u"Dana@Partner.test"_s, u"Dana"_s),
                                person(u"eli@corp.example"_s, u"Eli"_s)});
    EXPECT_EQ(materialQuery(oneOnOne, exclusions),
              u"{from:dana@partner.test to:dana@partner.test from:eli@corp.example to:eli@corp.example} "
              u"newer_than:7d -filename:ics"_s);

    // Again a title made of names alone, but with four other people. No query is made, so such a
    // meeting gets no mail search.
    Meeting crowd = meeting(u"b"_s, u"Ann Bo Cy Di"_s, "09:00", "10:00",
                            {person(u"ann@x.test"_s, u"Ann"_s), person(u"bo@x.test"_s, u"Bo"_s),
                             person(u"cy@x.test"_s, u"Cy"_s), person(u"di@x.test"_s, u"Di"_s)});
    EXPECT_EQ(materialQuery(crowd, exclusions), std::nullopt);

    // A real topic in the title takes precedence over the people and widens the window to 14 days.
    Meeting topic = meeting(u"c"_s, u"Roadmap review for launch-plan"_s, "09:00", "10:00",
                            {person(u"ann@x.test"_s, u"Ann"_s)});
    const auto query = materialQuery(topic, exclusions);
    // Stops the test here if there is no query, because the lines below dereference it.
    ASSERT_TRUE(query);
    EXPECT_TRUE(query->startsWith(u"("_s)) << query->toStdString();
    EXPECT_TRUE(query->endsWith(u") newer_than:14d -filename:ics"_s)) << query->toStdString();
    // The hyphenated term has to stay together as a quoted phrase. The other terms and their order
    // are left open, so the wording of the query can change without breaking this test.
    EXPECT_TRUE(query->contains(u"\"launch-plan\""_s)) << query->toStdString();
}

// A subject found under more than one meeting says nothing about which one it belongs to, so it is
// dropped from all of them.
TEST(MorningBrief, DistinctSubjectsDropSharedTopicsAcrossMeetings)
{
    // Subjects are compared without case and without reply or forward marks, even stacked or
    // Korean ones: "RE: Fwd: 회신: Plan" equals "plan", and "Re: Budget" equals "BUDGET".
    const Subjects input{
        {u"a"_s, {u"Re: Budget"_s, u"Offsite"_s, u"Offsite"_s, u"RE: Fwd: 회신: Plan"_s}},
        {u"b"_s, {u"BUDGET"_s, u"Hiring"_s}},
        {u"c"_s, {u"plan"_s}},
        {u"d"_s, {u"Budget"_s}},
        {u"e"_s, {}},
    };
    const Subjects kept = distinctSubjects(input);
    // A repeat inside one meeting is not sharing, so both copies of "Offsite" stay.
    EXPECT_EQ(kept.value(u"a"_s), (QStringList{u"Offsite"_s, u"Offsite"_s}));
    EXPECT_EQ(kept.value(u"b"_s), QStringList{u"Hiring"_s});
    // A meeting left with no subjects has no key at all, rather than an empty list. This holds for
    // "e", which had none to begin with.
    EXPECT_FALSE(kept.contains(u"c"_s));
    EXPECT_FALSE(kept.contains(u"d"_s));
    EXPECT_FALSE(kept.contains(u"e"_s));
    EXPECT_EQ(kept.size(), 2);
}

TEST(MorningBrief, LanguageOfTheDay)
{
    auto titles = [](std::initializer_list<const char *> list) {
        std::vector<Meeting> meetings;
        for (const char *title : list)
            meetings.push_back(meeting(u"x"_s, QString::fromUtf8(title), "09:00", "10:00"));
        return meetings;
    };
    // With no titles to judge by, the language is English.
    EXPECT_EQ(language({}), u"English"_s);
    // Two Korean titles against two English ones are enough for Korean, while one against two is
    // not.
    EXPECT_EQ(language(titles({"주간 회의", "예산 검토", "Sync", "Review"})), u"Korean"_s);
    EXPECT_EQ(language(titles({"주간 회의", "Sync", "Review"})), u"English"_s);
    // Kana decides for Japanese: "会議の準備" is mostly Han characters, but the の sets it apart from
    // the purely Han titles of the Chinese case below.
    EXPECT_EQ(language(titles({"定例ミーティング", "会議の準備", "Sync"})), u"Japanese"_s);
    EXPECT_EQ(language(titles({"周会", "Sync", "预算"})), u"Chinese"_s);
    const QString tie = language(titles({"ミーティング", "Sync"}));
    // One title each: either answer is accepted, so nothing may rely on how this tie is settled.
    EXPECT_TRUE(tie == u"Japanese"_s || tie == u"English"_s);
}

// ---- User message details ----

TEST(MorningBrief, RelativeDayInTheDayLine)
{
    const struct {
        int offset;
        const char *relative;
    } cases[] = {{0, "(today)"}, {1, "(in 1 day)"}, {3, "(in 3 days)"}, {-1, "(1 day ago)"}, {-2, "(2 days ago)"}};
    for (const auto &c : cases) {
        // Noon is compared with a `now` of 18:00, so the distance must be counted in calendar
        // days. Tomorrow noon is only 18 hours away and still reads "in 1 day"; three days on is
        // 66 hours and still reads "in 3 days".
        const QDateTime day = QDateTime(QDate(2026, 3, 2).addDays(c.offset), QTime(12, 0), seoul);
        const QString message = userMessage({}, day, {}, {}, me, {}, u"English"_s, now, seoul, usEnglish);
        const QString firstLine = message.section(u'\n', 0, 0);
        EXPECT_TRUE(firstLine.startsWith(u"DAY: "_s)) << firstLine.toStdString();
        EXPECT_TRUE(firstLine.endsWith(QString::fromLatin1(c.relative))) << firstLine.toStdString();
    }
    // Today late in the evening in Seoul is still today, though it is another day in UTC.
    const QDateTime lateToday = QDateTime(QDate(2026, 3, 2), QTime(23, 30), seoul);
    EXPECT_TRUE(userMessage({}, lateToday, {}, {}, me, {}, u"English"_s, now, seoul, usEnglish)
                    .startsWith(u"DAY: Monday, March 2 (today)\n"_s));
}

TEST(MorningBrief, PrepTextCutsInPromptAndSources)
{
    const struct {
        int length;
        bool cutInPrompt;
    } cases[] = {{350, false}, {351, true}};
    // The limit is 350 characters. At 350 the note is 349 emoji and an "x" and passes whole; at
    // 351 it is 350 emoji and an "x", so the "x" gives way to an ellipsis. Counting code units
    // would cut both, and could split an emoji in two.
    for (const auto &c : cases) {
        // Grapheme clusters, not code units: each unit is one character of two code units.
        const QString prep = repeated(u"\U0001F600"_s, c.length - 1) + u"x"_s;
        const Meeting m = meeting(u"m"_s, u"Sync"_s, "09:00", "10:00");
        const QString message =
            userMessage({m}, at("12:00"), {{u"m"_s, prep}}, {}, me, {}, u"English"_s, now, seoul, usEnglish);
        const QString expected = c.cutInPrompt ? repeated(u"\U0001F600"_s, 350) + u"\u2026"_s : prep;
        EXPECT_TRUE(message.contains(u"\n  Prep note: "_s + expected + u"\n"_s)) << c.length;
    }
}

// ---- Answer reading ----

TEST(MorningBrief, ParseCases)
{
    // The object is taken from the first "{" to the last "}", so prose and code fences around it
    // do no harm. Without such a pair, in that order, the failure is no_json; with one whose
    // content cannot be read as an object, it is invalid_json. Trailing commas and raw line breaks
    // inside strings are tolerated.
    const struct {
        const char *name;
        QString answer;
        std::optional<QString> summary;
        std::optional<QString> failure;
        size_t items;
    } cases[] = {
        {"prose around", u"Here you go:\n{\"summary\": \" A busy morning. \", \"focus\": []}\nThanks!"_s,
         u"A busy morning."_s, std::nullopt, 0},
        {"fenced", u"```json\n{\"summary\":\"Calm day.\",\"focus\":[\"x\"]}\n```"_s, u"Calm day."_s, std::nullopt, 1},
        {"trailing commas", u"{\"summary\": \"S.\", \"focus\": [{\"text\": \"a\", \"meeting\": 1},],}"_s, u"S."_s,
         std::nullopt, 1},
        {"raw line break in string", u"{\"summary\": \"Line one\nline two\"}"_s, u"Line one line two"_s, std::nullopt, 0},
        {"empty object", u"{}"_s, std::nullopt, u"no_summary"_s, 0},
        {"blank summary", u"{\"summary\": \" \\n \\t\", \"focus\": [\"kept\"]}"_s, std::nullopt, u"no_summary"_s, 1},
        {"summary not text", u"{\"summary\": 3}"_s, std::nullopt, u"no_summary"_s, 0},
        {"no braces", u"I cannot help with that."_s, std::nullopt, u"no_json"_s, 0},
        {"braces reversed", u"} oops {"_s, std::nullopt, u"no_json"_s, 0},
        {"only an opening brace", u"{\"summary\": \"cut"_s, std::nullopt, u"no_json"_s, 0},
        {"not json", u"{ this is not json }"_s, std::nullopt, u"invalid_json"_s, 0},
        {"array inside braces", u"{[1,2]}"_s, std::nullopt, u"invalid_json"_s, 0},
        {"focus not a list", u"{\"summary\": \"S.\", \"focus\": {\"text\": \"a\"}}"_s, u"S."_s, std::nullopt, 0},
    };
    for (const auto &c : cases) {
        const Parsed parsed = parse(c.answer);
        EXPECT_EQ(parsed.summary, c.summary) << c.name;
        EXPECT_EQ(parsed.failure, c.failure) << c.name;
        // Focus entries are counted even when the summary fails, as in the "blank summary" case. A
        // focus that is not a list counts as empty and is no failure.
        EXPECT_EQ(parsed.focus.size(), c.items) << c.name;
    }
}

TEST(MorningBrief, ParseFocusEntries)
{
    // Strings and objects become entries, while bare numbers, null, booleans and nested lists are
    // skipped. An object whose text is missing or not a string is kept without text, so it still
    // takes up a place when focusItems counts the first three.
    const Parsed parsed = parse(uR"({"summary": "S.", "focus": [
        "plain",
        {"text": "  padded  ", "meeting": "2"},
        {"meeting": 3},
        {"text": "fourth", "meeting": 1},
        7, null, true, ["nested"],
        {"text": 5, "meeting": 2}
    ]})"_s);
    using Item = Answer::Item;
    const std::vector<Item> expected{
        Item{u"plain"_s, std::nullopt},
        Item{u"  padded  "_s, 2},
        Item{std::nullopt, 3},
        Item{u"fourth"_s, 1},
        Item{std::nullopt, 2},
    };
    EXPECT_EQ(parsed.focus, expected);
}

TEST(MorningBrief, ParseMeetingNumbers)
{
    // JSON numbers are truncated toward zero, so 2.9 gives 2 and -0.5 gives 0. Strings are trimmed
    // and must then be a whole number with an optional sign, so "3.5" is refused although 2.9 as a
    // number is not. Whether the number names a real meeting is not judged here: 0 and -3 pass.
    const struct {
        const char *json;
        std::optional<qint64> meeting;
    } cases[] = {
        {"2", 2},
        {"2.0", 2},
        {"2.9", 2},
        {"-0.5", 0},
        {"-3", -3},
        {"0", 0},
        {"\" \\t3 \"", 3},
        {"\"+4\"", 4},
        {"\"-4\"", -4},
        {"\"3.5\"", std::nullopt},
        {"\"three\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\" 3 4 \"", std::nullopt},
        {"\"99999999999999999999\"", std::nullopt},
        // Far outside any integer: no number, never an undefined conversion.
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"9.3e18", std::nullopt},
        {"-9.3e18", std::nullopt},
        {"1e-300", 0},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString answer = u"{\"summary\": \"S.\", \"focus\": [{\"text\": \"t\", \"meeting\": "_s +
                               QString::fromLatin1(c.json) + u"}]}"_s;
        const Parsed parsed = parse(answer);
        // The entry must survive even when its number is unusable; only the meeting link is lost.
        ASSERT_EQ(parsed.focus.size(), 1u) << c.json;
        EXPECT_EQ(parsed.focus[0].meeting, c.meeting) << c.json;
    }
}

TEST(MorningBrief, FocusItemsReferOnlyToSelectedMeetings)
{
    std::vector<Meeting> chosen;
    for (int i = 1; i <= 10; ++i)
        chosen.push_back(meeting(u"m%1"_s.arg(i), u"Sync"_s, "09:00", "10:00"));
    // Gives m2 a start of its own, so the time check below would notice if another meeting's start
    // were used.
    chosen[1].start = at("11:00");

    using Item = Answer::Item;
    // Numbers count from 1, as the meetings are numbered in the prompt, so with ten meetings 1 to
    // 10 are valid and 0 and 11 are not. The extreme values would overflow if the index were
    // worked out before the range check.
    const struct {
        std::optional<qint64> meeting;
        std::optional<QString> id;
    } cases[] = {
        {1, u"m1"_s},
        {2, u"m2"_s},
        {10, u"m10"_s},
        {11, std::nullopt},
        {0, std::nullopt},
        {-1, std::nullopt},
        {std::numeric_limits<qint64>::max(), std::nullopt},
        {std::numeric_limits<qint64>::min(), std::nullopt},
        // Would wrap to a valid index if narrowed to 32 bits first.
        {(qint64(1) << 32) + 1, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto focus = focusItems({Item{u" Bring the deck "_s, c.meeting}}, chosen);
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(focus[0].text, u"Bring the deck"_s);
        EXPECT_EQ(focus[0].meetingID, c.id) << (c.meeting ? *c.meeting : -999);
        if (c.id == u"m2"_s) {
            EXPECT_EQ(focus[0].time, at("11:00"));
        }
        // The ID and the time come as a pair: an item without a valid meeting has neither.
        EXPECT_EQ(focus[0].time.has_value(), c.id.has_value());
    }

    // Only the first three entries count, and of them those with text.
    const auto focus = focusItems(
        {Item{u"one"_s, 1}, Item{u"  "_s, 2}, Item{std::nullopt, 3}, Item{u"four"_s, 4}, Item{u"five"_s, 5}}, chosen);
    // The limit of three is applied before entries without text are dropped. "one", the blank and
    // the missing text use up the three places, so "four" and "five" do not move up.
    ASSERT_EQ(focus.size(), 1u);
    // The cleaning starts a sentence with a capital.
    EXPECT_EQ(focus[0].text, u"One"_s);
}

TEST(MorningBrief, ReaderAddressCleaning)
{
    // A word for the reader is replaced only where it stands as a whole word with a Korean ending
    // attached. 애독자 and Bayou merely contain it, 독자적 is a different word, and in "Thank you 의견" a
    // space separates the two. The ending itself is kept as it was, as in 본인는.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"you의 발표 준비", "본인의 발표 준비"},
        {"YOU의 자료", "본인의 자료"},
        {"독자님께서 확인", "본인께서 확인"},
        {"독자는 준비하세요", "본인는 준비하세요"},
        {"애독자가 많다", "애독자가 많다"},
        {"독자적 판단", "독자적 판단"},
        {"Thank you 의견", "Thank you 의견"},
        {"Bayou의 물", "Bayou의 물"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleanReaderAddress(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// ---- The debug copy ----

TEST(MorningBrief, DebugInputIsOwnerOnlyAndReplacedWhole)
{
    QuorvantaTest::TempDir dir;
    const QString path = dir.filePath(debugInputFileName);
    ::umask(0);
    saveDebugInput(u"첫 번째 message\nline two"_s, path);
    ::umask(022);
    EXPECT_EQ(dir.read(debugInputFileName), u"첫 번째 message\nline two"_s.toUtf8());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The second text is shorter than the first, so anything left over from the old content would
    // show at the end.
    saveDebugInput(u"short"_s, path);
    EXPECT_EQ(dir.read(debugInputFileName), "short");
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A folder that does not exist: ignored, nothing thrown.
    saveDebugInput(u"x"_s, dir.filePath(u"missing/last-brief-input.txt"_s));
}

TEST(MorningBrief, DebugInputDefaultsToTheSupportFolder)
{
    // Without a path the copy goes to the support folder, which is not the temporary one, so the
    // test removes the file itself.
    saveDebugInput(u"in the support folder"_s);
    // The name is spelled out instead of taken from debugInputFileName, so renaming the file makes
    // this test fail.
    QFile file(QDir(AppInfo::supportDirectory()).filePath(u"last-brief-input.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "in the support folder");
    file.remove();
}

// ---- Generation against the fake servers ----

TEST(MorningBriefGeneration, NoClientComesFirst)
{
    Rig rig;
    // Both the client and the meetings are missing. Getting noKavri shows that the client is
    // checked first.
    const Generated result = rig.generate({}, {}, true, false);
    EXPECT_EQ(result.empty, EmptyReason::noKavri);
    // Even an empty brief carries its day, as the Seoul date, and the time it was made.
    EXPECT_EQ(result.brief.day, u"2026-03-03"_s);
    EXPECT_EQ(result.brief.generatedAt, now);
    EXPECT_EQ(result.brief.stats.count, 0);
    EXPECT_FALSE(result.brief.summary);
    EXPECT_TRUE(result.brief.focus.empty());
    // No sources at all, as opposed to an empty list: generation stopped before any were gathered.
    EXPECT_FALSE(result.brief.sources);
    EXPECT_EQ(rig.ai.server.chatCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(rig.debugPath()));
}

TEST(MorningBriefGeneration, NoSelectableMeetings)
{
    Rig rig;
    Meeting allDay = meeting(u"a"_s, u"Offsite"_s, "00:00", "23:59");
    allDay.isAllDay = true;
    Meeting declined = meeting(u"d"_s, u"Sync"_s, "10:00", "11:00");
    declined.selfResponse = u"declined"_s;
    const Generated result = rig.generate({allDay, declined});
    EXPECT_EQ(result.empty, EmptyReason::noMeetings);
    // The stats are computed from the full list, including the meetings that the selection
    // dropped.
    EXPECT_EQ(result.brief.stats, DayStats::compute({allDay, declined}, at("12:00"), me, seoul));
    EXPECT_FALSE(result.brief.sources);
    EXPECT_EQ(rig.ai.server.chatCount(), 0);
    // Mail was allowed, yet with nothing selected there is nothing to search for.
    EXPECT_EQ(rig.gmailRequests(), 0);
}

TEST(MorningBriefGeneration, EndToEnd)
{
    Rig rig;
    QuorvantaTest::CapturedLog log;
    Meeting prepped = meeting(u"m-prep"_s, u"Weekly sync"_s, "09:00", "09:30",
                              {person(me, u"Jamie Park"_s, true), person(u"ana@corp.example"_s, u"Ana Lopez"_s)});
    prepped.isOrganizedByMe = true;
    const Meeting renewal = meeting(u"m-acme"_s, u"Acme renewal"_s, "10:00", "11:00",
                                    {person(me, std::nullopt, true), person(u"bo@acme.io"_s, u"Bo Kim"_s)});
    const Meeting budget = meeting(u"m-budget"_s, u"Budget review"_s, "14:00", "15:00",
                                   {person(u"cy@corp.example"_s, u"Cy Lee"_s)});
    Meeting late = meeting(u"m-late"_s, u"Dinner"_s, "19:00", "21:00");
    late.isAllDay = true; // not selected, but counted in nothing either

    const QSet<QString> exclusions = jamie().searchExclusions();
    // The fake answers a search by its exact query, so the queries are built with the same
    // function and exclusions as in the service. Both titles have a topic, so both optionals hold
    // a value.
    const QString acmeQuery = *materialQuery(renewal, exclusions);
    const QString budgetQuery = *materialQuery(budget, exclusions);
    rig.mail(u"g1"_s, u"Renewal quote for Jamie"_s);
    rig.mail(u"g2"_s, u"Re: Q2 budget"_s);
    rig.mail(u"g3"_s, u"Q2 budget"_s);
    rig.mail(u"g4"_s, u"Headcount plan"_s);
    rig.google.setMessageList(acmeQuery, {u"g1"_s, u"g2"_s});
    rig.google.setMessageList(budgetQuery, {u"g3"_s, u"g4"_s});

    // The answer mixes the forms a brief must cope with: prose before the JSON, a Korean word for
    // the reader, padded text, a number too large for an integer and a plain string as an entry.
    rig.ai.server.queueAnswer(uR"(Sure! {"summary": "Your morning centres on the Acme renewal; 독자님 should prepare.",
        "focus": [{"text": " Bring the renewal quote ", "meeting": 2},
                  {"text": "Check headcount", "meeting": 1e300},
                  "Rest up"]})"_s);

    // Given in another order: the selection sorts by start.
    const Generated result =
        rig.generate({budget, late, renewal, prepped}, {{u"m-prep"_s, u"Jamie owns the Q2 plan."_s}});

    EXPECT_EQ(result.empty, std::nullopt);
    EXPECT_EQ(result.brief.summary, u"Your morning centres on the Acme renewal; 본인 should prepare."_s);
    ASSERT_EQ(result.brief.focus.size(), 3u);
    // Meeting 2 counts in start order: Weekly sync at 09:00 is 1, Acme renewal at 10:00 is 2.
    // Counted in the order given, 2 would have been the dinner.
    EXPECT_EQ(result.brief.focus[0], (DailyBrief::Focus{u"Bring the renewal quote"_s, u"m-acme"_s, renewal.start}));
    // A number that cannot be used costs the item its link, not its text.
    EXPECT_EQ(result.brief.focus[1], (DailyBrief::Focus{u"Check headcount"_s, std::nullopt, std::nullopt}));
    EXPECT_EQ(result.brief.focus[2], (DailyBrief::Focus{u"Rest up"_s, std::nullopt, std::nullopt}));
    EXPECT_EQ(result.brief.stats, DayStats::compute({budget, late, renewal, prepped}, at("12:00"), me, seoul));

    // The prepped meeting was not searched; the shared budget subject was dropped from both.
    EXPECT_EQ(rig.google.requests(u"/gmail/v1/users/me/messages"_s).size(), 2u + 4u);
    using Kind = DailyBrief::Source::Kind;
    // "Re: Q2 budget" under one meeting and "Q2 budget" under the other are the same subject, so
    // each meeting keeps only its second, distinct one. The sources follow start order and keep
    // the original wording, with "Jamie" still in it.
    const std::vector<DailyBrief::Source> expectedSources{
        {u"m-prep"_s, u"Weekly sync"_s, prepped.start, Kind::prepNote, u"Jamie owns the Q2 plan."_s},
        {u"m-acme"_s, u"Acme renewal"_s, renewal.start, Kind::email, u"Renewal quote for Jamie"_s},
        {u"m-budget"_s, u"Budget review"_s, budget.start, Kind::email, u"Headcount plan"_s},
    };
    EXPECT_EQ(result.brief.sources, expectedSources);

    // One request, as the service shapes it.
    ASSERT_EQ(rig.ai.server.chatCount(), 1);
    const auto chat = rig.ai.server.lastChat();
    EXPECT_EQ(chat.maxTokens, 900);
    EXPECT_DOUBLE_EQ(chat.temperature, 0.2);
    EXPECT_EQ(chat.system, systemPrompt(u"English"_s));
    EXPECT_TRUE(chat.user.contains(u"MEETING 1: 9:00"_s)) << chat.user.toStdString();
    // In the prompt the reader's name becomes "you" by plain replacement, without adjusting the
    // verb, and the reader is not listed among the attendees.
    EXPECT_TRUE(chat.user.contains(u"| Weekly sync | with Ana Lopez | you host\n  Prep note: you owns the Q2 plan.\n"_s))
        << chat.user.toStdString();
    // Bo is marked external because acme.io is not the domain of the reader's address.
    EXPECT_TRUE(chat.user.contains(
        u"| Acme renewal | with Bo Kim (external: acme.io)\n"
        u"  Possibly related email subjects (may be unrelated): Renewal quote for you\n"_s))
        << chat.user.toStdString();
    EXPECT_FALSE(chat.user.contains(u"Dinner"_s));

    // The debug copy is exactly the user message, owner-only.
    QFile copy(rig.debugPath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(copy.readAll()), chat.user);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(rig.debugPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto entries = log.flushed();
    // A run without failures writes nothing at all in the brief category, so an entry there
    // signals trouble.
    for (const auto &entry : entries)
        EXPECT_NE(entry.cat, Log::Category::brief) << entry.event.toStdString();
}

TEST(MorningBriefGeneration, WithoutMailAccessSourcesAreAnEmptyList)
{
    Rig rig;
    rig.ai.server.queueAnswer(u"{\"summary\": \"A quiet day.\"}"_s);
    // The title alone would give a mail query, so the missing requests come from the mail
    // permission being off.
    const Generated result = rig.generate({meeting(u"m"_s, u"Budget review"_s, "09:00", "10:00")}, {}, false);
    EXPECT_EQ(result.empty, std::nullopt);
    EXPECT_EQ(rig.gmailRequests(), 0);
    // The list is present but empty: sources were looked for and none were found, unlike the
    // results that stop early and have no list.
    ASSERT_TRUE(result.brief.sources);
    EXPECT_TRUE(result.brief.sources->empty());
    EXPECT_FALSE(rig.ai.server.lastChat().user.contains(u"Possibly related"_s));
}

TEST(MorningBriefGeneration, FailedMailSearchIsLoggedAndSkipped)
{
    Rig rig;
    QuorvantaTest::CapturedLog log;
    const Meeting first = meeting(u"a"_s, u"Budget review"_s, "09:00", "10:00");
    const Meeting second = meeting(u"b"_s, u"Roadmap planning"_s, "11:00", "12:00");
    const QSet<QString> exclusions = jamie().searchExclusions();
    rig.mail(u"g1"_s, u"Roadmap draft"_s);
    // Both searches are given the same message, so the test does not depend on which of the two is
    // sent first and fails.
    rig.google.setMessageList(*materialQuery(second, exclusions), {u"g1"_s});
    // The first list request to arrive fails (a 404 is not retried).
    rig.google.failNext(u"/gmail/v1/users/me/messages"_s, 1, 404, u"gone"_s);
    rig.google.setMessageList(*materialQuery(first, exclusions), {u"g1"_s});
    rig.ai.server.queueAnswer(u"{\"summary\": \"S.\"}"_s);

    const Generated result = rig.generate({first, second});
    EXPECT_EQ(result.empty, std::nullopt);
    const auto failures = [&] {
        std::vector<Log::Entry> out;
        for (const auto &e : log.flushed())
            if (e.event == u"gmail.failed"_s && e.cat == Log::Category::brief)
                out.push_back(e);
        return out;
    }();
    // One failed search gives exactly one warning, and the other search goes on unharmed.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, Log::Level::warning);
    EXPECT_EQ(field(failures[0], "http.status"), u"404"_s);
    // Whatever search failed, generation went on to the request.
    EXPECT_EQ(rig.ai.server.chatCount(), 1);
}

TEST(MorningBriefGeneration, CancelledBeforeTheRequest)
{
    Rig rig;
    rig.dir.write(debugInputFileName, "earlier");
    Async::CancelToken token;
    // Cancelled before generation starts. The prep note spares the meeting a mail search, so its
    // source does not depend on the network.
    token.cancel();
    const Generated result = rig.generate({meeting(u"m"_s, u"Sync"_s, "09:00", "10:00")},
                                          {{u"m"_s, u"Prep."_s}}, true, true, Async::Context(token));
    // Cancellation has no reason of its own and is reported like a failed request, with the
    // sources already gathered.
    EXPECT_EQ(result.empty, EmptyReason::kavriFailed);
    ASSERT_TRUE(result.brief.sources);
    EXPECT_EQ(result.brief.sources->size(), 1u);
    EXPECT_EQ(rig.ai.server.chatCount(), 0);
    // The old debug copy is untouched, so the copy is replaced only when a request is really about
    // to be made.
    EXPECT_EQ(rig.dir.read(debugInputFileName), "earlier");
}

TEST(MorningBriefGeneration, FailedRequest)
{
    Rig rig;
    QuorvantaTest::CapturedLog log;
    rig.ai.server.queueChat(QuorvantaTest::FakeAIServer::error(503, u"overloaded"_s));
    const Generated result =
        rig.generate({meeting(u"m"_s, u"Sync"_s, "09:00", "10:00")}, {{u"m"_s, u"Prep."_s}});
    EXPECT_EQ(result.empty, EmptyReason::kavriFailed);
    EXPECT_FALSE(result.brief.summary);
    EXPECT_TRUE(result.brief.focus.empty());
    // The sources are gathered before the request and survive its failure.
    ASSERT_TRUE(result.brief.sources);
    EXPECT_EQ(result.brief.sources->size(), 1u);
    std::vector<Log::Entry> failures;
    for (const auto &e : log.flushed())
        if (e.event == u"kavri.failed"_s && e.cat == Log::Category::brief)
            failures.push_back(e);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, Log::Level::error);
    EXPECT_EQ(field(failures[0], "http.status"), u"503"_s);
    // The server did answer, if only with an error, so the failure is not marked as offline.
    EXPECT_EQ(field(failures[0], "offline"), std::nullopt);
}

TEST(MorningBriefGeneration, UnreadableAnswers)
{
    const struct {
        QString answer;
        const char *why;
        size_t focus;
    } cases[] = {
        {u"no braces here"_s, "no_json", 0},
        {u"{not json at all}"_s, "invalid_json", 0},
        {u"{}"_s, "no_summary", 0},
        {u"{\"summary\": \"  \", \"focus\": [{\"text\": \"Bring notes\", \"meeting\": 1}]}"_s, "no_summary", 1},
    };
    for (const auto &c : cases) {
        // A fresh Rig and log for each case, so the count of one failure is not affected by the
        // cases before it.
        Rig rig;
        QuorvantaTest::CapturedLog log;
        rig.ai.server.queueAnswer(c.answer);
        const Generated result =
            rig.generate({meeting(u"m"_s, u"Sync"_s, "09:00", "10:00")}, {{u"m"_s, u"Prep."_s}});
        EXPECT_EQ(result.empty, EmptyReason::parseFailed) << c.why;
        EXPECT_FALSE(result.brief.summary) << c.why;
        // A blank summary makes the whole answer a parse failure, yet the readable focus item
        // stays in the brief.
        EXPECT_EQ(result.brief.focus.size(), c.focus) << c.why;
        std::vector<Log::Entry> failures;
        for (const auto &e : log.flushed())
            if (e.event == u"parse.failed"_s && e.cat == Log::Category::brief)
                failures.push_back(e);
        ASSERT_EQ(failures.size(), 1u) << c.why;
        EXPECT_EQ(failures[0].level, Log::Level::warning);
        EXPECT_EQ(field(failures[0], "why"), QString::fromLatin1(c.why));
        // The logged size is that of the raw answer in code units, before any JSON is cut out: 14
        // for "no braces here".
        EXPECT_EQ(field(failures[0], "chars"), QString::number(c.answer.size()));
    }
}

TEST(MorningBriefGeneration, FailedDebugWriteChangesNothing)
{
    Rig rig;
    // The debug path is a folder: the write fails.
    QDir(rig.dir.path()).mkdir(debugInputFileName);
    rig.ai.server.queueAnswer(u"{\"summary\": \"S.\", \"focus\": [\"Bring notes\"]}"_s);
    const Generated result = rig.generate({meeting(u"m"_s, u"Sync"_s, "09:00", "10:00")}, {{u"m"_s, u"Prep."_s}});
    // The debug copy is only an aid, so failing to write it neither stops the request nor shows in
    // the result.
    EXPECT_EQ(result.empty, std::nullopt);
    EXPECT_EQ(result.brief.summary, u"S."_s);
    EXPECT_EQ(rig.ai.server.chatCount(), 1);
    // The folder in the way is left as it was, not removed to make room for the file.
    EXPECT_TRUE(QFileInfo(rig.debugPath()).isDir());
}

TEST(MorningBriefGeneration, PrepNoteSourcesAreCutAt160Characters)
{
    Rig rig;
    // Stopped before the request: the sources are made all the same.
    Async::CancelToken token;
    token.cancel();
    // 159 syllables and an "x" make exactly 160 characters, which fit without an ellipsis.
    const QString exact = repeated(u"가"_s, 159) + u"x"_s;
    // The cut comes before the trimming: two spaces, 156 emoji and " a" make 160, and then the
    // leading spaces go. Trimming first would have left room for " and". The emoji also show that
    // characters are counted, not code units.
    const QString over = u"  "_s + repeated(u"\U0001F600"_s, 156) + u" and more"_s;
    const Generated result = rig.generate({meeting(u"a"_s, u"Sync"_s, "09:00", "10:00"),
                                           meeting(u"b"_s, u"Review"_s, "11:00", "12:00")},
                                          {{u"a"_s, exact}, {u"b"_s, over}}, true, true, Async::Context(token));
    ASSERT_TRUE(result.brief.sources);
    ASSERT_EQ(result.brief.sources->size(), 2u);
    EXPECT_EQ(result.brief.sources->at(0).text, exact);
    // The first 160 characters, trimmed at both ends, and "…".
    EXPECT_EQ(result.brief.sources->at(1).text, repeated(u"\U0001F600"_s, 156) + u" a\u2026"_s);
    EXPECT_EQ(result.brief.sources->at(1).kind, DailyBrief::Source::Kind::prepNote);
    // Both meetings have prep notes, so neither is searched for.
    EXPECT_EQ(rig.gmailRequests(), 0);
}

} // namespace MorningBriefServiceTestCases
