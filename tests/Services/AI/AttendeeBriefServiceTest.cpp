/*
 * Checks how a short brief on each meeting attendee is built, from choosing the people to showing
 * the result. The cases follow the data: candidates picks attendees, baseBrief turns gathered
 * facts into a record, shouldAsk decides whether the model is worth a call, systemPrompt and
 * userMessage write the request, parse reads the reply and merge lays one answer over the base
 * record. The functions run directly on values built in memory, and no case depends on another.
 * The prompt cases compare whole texts with fixture files, so a change of wording needs the
 * matching fixture changed too.
 */
#include "Services/AI/AttendeeBriefService.h"

#include "Services/AI/PrepPrompt.h"

#include "Support/Error.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace AttendeeBriefServiceTestCases {

using namespace Qt::StringLiterals;
using namespace AttendeeBriefService;
using QuorvantaTest::await;

namespace {

// Locale and zone are fixed so that expected dates do not vary with the machine that runs the
// tests.
const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
// Nine hours ahead of UTC, so a late UTC evening falls on the next local day; HistoryLine relies
// on that.
const QTimeZone seoul("Asia/Seoul");

// The text must end in Z: without an offset, Qt reads an ISO date as local time, and toUTC() would
// then shift it by the machine's own zone.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }

// The defaults describe an ordinary invitee without a calendar name, who is neither the user nor a
// room.
Attendee person(const char *email, std::optional<QString> name = std::nullopt, bool isSelf = false,
                bool isResource = false)
{
    Attendee a;
    a.email = QString::fromUtf8(email);
    a.name = std::move(name);
    a.isSelf = isSelf;
    a.isResource = isResource;
    return a;
}

// Id and times are the same for each meeting made here; a case that needs another date overwrites
// start and leaves end as it is.
Meeting meeting(QString title, std::vector<Attendee> attendees = {})
{
    Meeting m;
    m.id = u"primary|evt1"_s;
    m.title = std::move(title);
    m.start = utc("2026-03-02T01:00:00Z");
    m.end = utc("2026-03-02T02:00:00Z");
    m.attendees = std::move(attendees);
    return m;
}

PeopleDirectory::Person directoryEntry(std::optional<QString> name, std::optional<QString> title,
                                       std::optional<QString> department = std::nullopt)
{
    PeopleDirectory::Person p;
    p.name = std::move(name);
    p.title = std::move(title);
    p.department = std::move(department);
    return p;
}

// The date is optional so that cases can include a message without one.
GmailService::MessageMeta mail(QString from, QString subject, std::optional<QDateTime> date, QString snippet)
{
    return GmailService::MessageMeta{std::move(from), std::move(subject), std::move(date), std::move(snippet)};
}

// The fixture is compared as a whole, so blanks and line breaks in it count as well.
QString golden(const char *name)
{
    return QString::fromUtf8(QuorvantaTest::readFixture(u"attendee_briefs/"_s + QString::fromLatin1(name)));
}

// --- Candidates ---

TEST(AttendeeBriefCandidates, OutsidersFirstThenColleaguesAtMostSix)
{
    const Meeting m = meeting(u"Sync"_s, {person("me@corp.com", u"Me"_s, true), person("a@corp.com"),
                                         person("room@resource.calendar.google.com", std::nullopt, false, true),
                                         person("b@corp.com"), person("x@acme.com"), person("c@corp.com"),
                                         person("d@corp.com"), person("y@gmail.com"), person("z@globex.io")});
    QStringList emails;
    for (const Attendee &a : candidates(m, u"me@corp.com"_s))
        emails.append(a.email);
    EXPECT_EQ(emails, (QStringList{u"x@acme.com"_s, u"y@gmail.com"_s, u"z@globex.io"_s, u"a@corp.com"_s,
                                   u"b@corp.com"_s, u"c@corp.com"_s}));

    // The user alone leaves nobody to brief, which gives an empty list.
    EXPECT_TRUE(candidates(meeting(u"Solo"_s, {person("me@corp.com", std::nullopt, true)}), u"me@corp.com"_s).empty());
    // Without the user's address nobody is external: calendar order.
    EXPECT_EQ(candidates(m, std::nullopt).front().email, u"a@corp.com"_s);
}

// --- Base brief ---

TEST(AttendeeBriefBase, FromTheGatheredFacts)
{
    Context c;
    c.attendee = person("Mina.Lee@globex.com", u"Mina"_s);
    // The padding must be trimmed and the empty department must count as absent; otherwise the
    // headline would end in a dangling separator.
    c.person = directoryEntry(u"  Mina Lee "_s, u" Head of Partnerships "_s, u""_s);
    c.person->photoURL = QUrl(u"https://photos.example/dir"_s);
    c.meetingsCount = 2;
    Meeting last = meeting(u"Kickoff"_s);
    last.start = utc("2026-01-05T02:00:00Z");
    c.lastMeeting = last;
    // The newest mail stands last and the one before it has no date, so lastEmail has to be the
    // latest of the known dates, not the date of the first entry.
    c.recentEmails = {mail(u"a"_s, u"s"_s, utc("2026-02-01T00:00:00Z"), u""_s), mail(u"a"_s, u"s"_s, std::nullopt, u""_s),
                      mail(u"a"_s, u"s"_s, utc("2026-02-20T00:00:00Z"), u""_s)};
    c.isExternal = true;
    c.companyDomain = u"globex.com"_s;
    c.companyInfo = u"Globex — widgets"_s;

    const AttendeeBrief b = baseBrief(c);
    EXPECT_EQ(b.email, u"Mina.Lee@globex.com"_s);
    EXPECT_EQ(b.name, u"Mina Lee"_s);
    EXPECT_EQ(b.headline, u"Head of Partnerships"_s);
    EXPECT_EQ(b.photoURL, QUrl(u"https://photos.example/dir"_s));
    // These two fields come from the model's answer through merge, so the base leaves them empty
    // even though companyInfo is set above.
    EXPECT_EQ(b.summary, std::nullopt);
    EXPECT_EQ(b.companyAbout, std::nullopt);
    EXPECT_EQ(b.meetingsCount, 2);
    // This is the start of the last meeting; its end still holds the helper's date in March.
    EXPECT_EQ(b.lastMeeting, utc("2026-01-05T02:00:00Z"));
    EXPECT_EQ(b.lastMeetingTitle, u"Kickoff"_s);
    EXPECT_EQ(b.lastEmail, utc("2026-02-20T00:00:00Z"));
    EXPECT_TRUE(b.isExternal);
    EXPECT_EQ(b.companyDomain, u"globex.com"_s);

    // The second round checks precedence: the calendar photo beats the directory's, a department
    // is joined to the title, and a blank directory name gives way to the attendee's own.
    c.attendee.photoURL = QUrl(u"https://photos.example/cal"_s);
    c.person->department = u"Sales"_s;
    c.person->name = u"  "_s;
    const AttendeeBrief second = baseBrief(c);
    EXPECT_EQ(second.photoURL, QUrl(u"https://photos.example/cal"_s));
    EXPECT_EQ(second.headline, u"Head of Partnerships · Sales"_s);
    EXPECT_EQ(second.name, u"Mina"_s);

    // With no name from either source, one is made from the part before the @: "jane.doe" becomes
    // "Jane Doe". The meeting count stays empty rather than zero, which keeps "unknown" apart from
    // "none".
    Context bare;
    bare.attendee = person("jane.doe@corp.com");
    const AttendeeBrief plain = baseBrief(bare);
    EXPECT_EQ(plain.name, u"Jane Doe"_s);
    EXPECT_EQ(plain.headline, std::nullopt);
    EXPECT_EQ(plain.lastEmail, std::nullopt);
    EXPECT_EQ(plain.meetingsCount, std::nullopt);
}

// --- When the model is asked ---

TEST(AttendeeBriefAsk, OnlyWhenThereIsMaterial)
{
    // For a colleague, nine meetings and a job title are not enough to ask; a single mail is.
    Context colleague;
    colleague.attendee = person("kim@corp.com");
    colleague.meetingsCount = 9;
    colleague.person = directoryEntry(u"Kim"_s, u"Engineer"_s);
    EXPECT_FALSE(shouldAsk(colleague));
    colleague.recentEmails = {mail(u"kim@corp.com"_s, u"s"_s, std::nullopt, u"x"_s)};
    EXPECT_TRUE(shouldAsk(colleague));

    Context outsider;
    outsider.attendee = person("x@gmail.com");
    outsider.isExternal = true;
    // A known count of zero is no material, even for an outsider.
    outsider.meetingsCount = 0;
    EXPECT_FALSE(shouldAsk(outsider));
    // Each of these facts must be enough by itself, so each is added to a fresh copy of the bare
    // outsider and they never add up.
    const std::function<void(Context &)> facts[] = {
        [](Context &c) { c.meetingsCount = 1; },
        [](Context &c) { c.recentEmails = {mail(u"x"_s, u"s"_s, std::nullopt, u""_s)}; },
        [](Context &c) { c.latestBody = u"Regards"_s; },
        [](Context &c) { c.companyInfo = u"Acme"_s; },
        [](Context &c) { c.person = directoryEntry(std::nullopt, u"CFO"_s); },
    };
    for (const auto &add : facts) {
        Context c = outsider;
        add(c);
        EXPECT_TRUE(shouldAsk(c));
    }
    // Only a title makes a directory entry count as material: name and department together do not.
    Context untitled = outsider;
    untitled.person = directoryEntry(u"Named"_s, std::nullopt, u"Sales"_s);
    EXPECT_FALSE(shouldAsk(untitled));
}

// --- Topic filter ---

TEST(AttendeeBriefTopic, Filter)
{
    // The words are wrapped in parentheses, and a hyphenated one is quoted so that it stays a
    // single term.
    EXPECT_EQ(topicFilter(meeting(u"Budget roadmap launch-plan"_s), {}), u"(Budget roadmap \"launch-plan\")"_s);
    const auto five = topicFilter(meeting(u"Alpha Bravo Charlie Delta Echo"_s), {});
    ASSERT_TRUE(five);
    // Two blanks mean three words, so two of the five title words are dropped.
    EXPECT_EQ(five->count(u' '), 2) << five->toStdString();
    EXPECT_TRUE(five->startsWith(u'(') && five->endsWith(u')'));
    // Words found in the second argument are left out regardless of case. Here nothing remains,
    // and the result is no filter at all rather than empty parentheses.
    EXPECT_EQ(topicFilter(meeting(u"Jun Park"_s), {u"jun"_s, u"park"_s}), std::nullopt);
    const auto hyphen = topicFilter(meeting(u"go-live review"_s), {});
    ASSERT_TRUE(hyphen);
    EXPECT_TRUE(hyphen->contains(u"\"go-live\""_s)) << hyphen->toStdString();
}

// --- Prompts ---

TEST(AttendeeBriefPrompt, SystemPromptPerLanguage)
{
    // Each language has its own fixture, so a change to a sentence they share must be made in all
    // four.
    EXPECT_EQ(systemPrompt(u"Korean"_s), golden("system_korean.txt"));
    EXPECT_EQ(systemPrompt(u"English"_s), golden("system_english.txt"));
    EXPECT_EQ(systemPrompt(u"Japanese"_s), golden("system_japanese.txt"));
    EXPECT_EQ(systemPrompt(u"Chinese"_s), golden("system_chinese.txt"));
}

// Fills in each fact used for an outsider at once, so the fixture pins the order and form of the
// lines as well as their content.
TEST(AttendeeBriefPrompt, UserMessageOfAnOutsiderWithEverything)
{
    Context c;
    c.attendee = person("Mina.Lee@Globex.com", u"Mina"_s);
    c.person = directoryEntry(u"Mina Lee"_s, u"Head of Partnerships"_s, u"Sales"_s);
    c.meetingsCount = 3;
    Meeting last = meeting(u"Kickoff with Jun"_s);
    last.start = utc("2026-02-20T01:00:00Z");
    c.lastMeeting = last;
    c.emailEstimate = 12;
    // One mail comes from the attendee, with an address in another case than the invitation's, and
    // one from the reader. The second has no date and a snippet of 21 × 15 = 315 characters.
    c.recentEmails = {mail(u"Mina Lee <mina.lee@globex.com>"_s, u"Re: quote for Jun"_s, utc("2026-02-27T03:00:00Z"),
                           u"Can you send the quote?"_s),
                      mail(u"Jun Park <jun@corp.com>"_s, u"Pricing"_s, std::nullopt,
                           u"Thanks for the call. "_s.repeated(15))};
    // The signature comes first and 700 filler characters follow, so the fixture also pins how a
    // long body is treated.
    c.latestBody = u"Best regards,\nMina Lee\nHead of Partnerships, Globex\n"_s + QString(700, u'x');
    c.isExternal = true;
    c.companyDomain = u"globex.com"_s;
    c.companyInfo = u"Globex — Industrial widgets"_s;

    // The reader's name occurs in the meeting title, the last meeting and a subject, so the
    // fixture shows what the aliases do to each.
    const QStringList aliases = PrepPrompt::readerAliases(u"Jun Park"_s, u"jun@corp.com"_s, {});
    EXPECT_EQ(userMessage(meeting(u"Pricing review with Jun Park"_s), {c}, aliases, u"English"_s, seoul, usEnglish),
              golden("user_external_english.txt"));
}

TEST(AttendeeBriefPrompt, UserMessageOfAColleagueWithoutMaterial)
{
    Context c;
    c.attendee = person("kim@corp.com", u"Kim Dahye"_s);
    c.meetingsCount = 0;
    c.companyInfo = u"never shown without a domain"_s;
    EXPECT_EQ(userMessage(meeting(u"분기 계획 회의"_s), {c}, {}, u"Korean"_s, seoul, usEnglish),
              golden("user_colleague_korean.txt"));

    // A count without its last meeting, and no count at all, give no meetings line.
    c.meetingsCount = 2;
    EXPECT_FALSE(userMessage(meeting(u"x"_s), {c}, {}, u"English"_s, seoul, usEnglish).contains(u"Past meetings"_s));
    c.meetingsCount.reset();
    EXPECT_FALSE(userMessage(meeting(u"x"_s), {c}, {}, u"English"_s, seoul, usEnglish).contains(u"Past meetings"_s));
}

// --- Reading the reply ---

TEST(AttendeeBriefParse, Replies)
{
    const QString fenced = u"Here you go:\n```json\n{\"people\":[{\"email\":\"Mina.Lee@globex.com\",\"headline\":\"CFO\","
                           "\"summary\":\"S\",\"company_about\":\"C\"}]}\n```\nHope that helps {:}"_s;
    // The text from the first "{" to the last "}" must be the reply object: prose braces after it spoil it.
    EXPECT_TRUE(parse(fenced).isEmpty());
    // The same reply without the closing braces in the prose: the text around it and the code
    // fence do no harm.
    const QString wrapped = u"Here you go:\n```json\n{\"people\":[{\"email\":\"Mina.Lee@globex.com\",\"headline\":\"CFO\","
                            "\"summary\":\"S\",\"company_about\":\"C\"}]}\n```\nHope that helps."_s;
    const auto answers = parse(wrapped);
    ASSERT_EQ(answers.size(), 1);
    // The map is keyed by the lower-cased address, while the answer keeps the spelling the model
    // used.
    const Answer answer = answers.value(u"mina.lee@globex.com"_s);
    EXPECT_EQ(answer, (Answer{u"Mina.Lee@globex.com"_s, u"CFO"_s, u"S"_s, u"C"_s}));

    // One malformed entry discards the whole reply: in the fifth text the first person is valid,
    // but the second has no address, so the result is empty. A field of the wrong type, such as a
    // list for the summary, has the same effect.
    for (const QString &bad : {u"no braces at all"_s, u"} backwards {"_s, u"{not json}"_s, u"{\"persons\":[]}"_s,
                              u"{\"people\":[{\"email\":\"a@b.com\"},{\"headline\":\"no address\"}]}"_s,
                              u"{\"people\":[{\"email\":42}]}"_s, u"{\"people\":{\"email\":\"a@b.com\"}}"_s,
                              u"{\"people\":[{\"email\":\"a@b.com\",\"summary\":[\"list\"]}]}"_s})
        EXPECT_TRUE(parse(bad).isEmpty()) << bad.toStdString();

    // The first two entries share an address apart from case, and the earlier one wins. A null
    // headline reads as absent and does not make the reply invalid.
    const auto twice = parse(u"{\"people\":[{\"email\":\"A@b.com\",\"summary\":\"first\"},"
                             "{\"email\":\"a@B.com\",\"summary\":\"second\"}, {\"email\":\"c@d.com\",\"headline\":null}]}"_s);
    ASSERT_EQ(twice.size(), 2);
    EXPECT_EQ(twice.value(u"a@b.com"_s).summary, u"first"_s);
    EXPECT_EQ(twice.value(u"c@d.com"_s).headline, std::nullopt);
}

// --- Merging ---

TEST(AttendeeBriefMerge, EntryIntoBase)
{
    AttendeeBrief base;
    base.email = u"kim@corp.com"_s;
    base.headline = u"Engineer · Platform"_s;
    base.isExternal = false;

    // Blank answer fields must not wipe out what the base knows, and company text is dropped for
    // somebody who is not external.
    const AttendeeBrief blank = merge(base, Answer{u"kim@corp.com"_s, u"  "_s, u" \n "_s, u"Corp makes things"_s});
    EXPECT_EQ(blank.headline, u"Engineer · Platform"_s);
    EXPECT_EQ(blank.summary, std::nullopt);
    EXPECT_EQ(blank.companyAbout, std::nullopt);

    const AttendeeBrief filled = merge(base, Answer{u"kim@corp.com"_s, u" Staff Engineer "_s, u" Owes you the doc. "_s, {}});
    EXPECT_EQ(filled.headline, u"Staff Engineer"_s);
    EXPECT_EQ(filled.summary, u"Owes you the doc."_s);

    base.isExternal = true;
    // The answer's address differs from the base's and is merged all the same: merge does not
    // compare them, so the caller has to pair the right two.
    EXPECT_EQ(merge(base, Answer{u"x"_s, {}, {}, u" Makes anvils. "_s}).companyAbout, u"Makes anvils."_s);
    EXPECT_EQ(merge(base, Answer{u"x"_s, {}, {}, u"  "_s}).companyAbout, std::nullopt);
}

// The reader is replaced only where a whole word is followed directly by a Korean particle, and
// that particle is kept. "독자적인" is another word, "한독자", "bayou" and "youth" merely contain the
// letters, and "you said" has no particle, so these stay untouched.
TEST(AttendeeBriefMerge, KoreanReaderForms)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {u"you에게 자료를 보내기로 함"_s, u"본인에게 자료를 보내기로 함"_s},
        {u"YOU가 요청함"_s, u"본인가 요청함"_s},
        {u"독자님께 회신 예정"_s, u"본인께 회신 예정"_s},
        {u"독자의 요청"_s, u"본인의 요청"_s},
        {u"독자는 검토 중"_s, u"본인는 검토 중"_s},
        {u"독자적인 제품"_s, u"독자적인 제품"_s},
        {u"한독자의 의견"_s, u"한독자의 의견"_s},
        {u"you said"_s, u"you said"_s},
        {u"youth 팀"_s, u"youth 팀"_s},
        {u"bayou강"_s, u"bayou강"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(koreanReader(c.in), c.out) << c.in.toStdString();
}

// --- Display helpers of the record ---

TEST(AttendeeBriefDisplay, HistoryLine)
{
    // One record is changed step by step, so each expectation builds on the assignments before it.
    AttendeeBrief b;
    b.meetingsCount = 1;
    b.lastMeeting = utc("2026-01-05T03:00:00Z");
    b.lastMeetingTitle = u"Kickoff"_s;
    EXPECT_EQ(b.historyLine(seoul, usEnglish), u"1 meeting this year · last Jan 5 · Kickoff"_s);
    b.meetingsCount = 3;
    EXPECT_EQ(b.historyLine(seoul, usEnglish), u"3 meetings this year · last Jan 5 · Kickoff"_s);
    // The title has 39 letters, a blank and 10 more letters, 50 characters in all. The shortened
    // form must not leave that blank in front of the ellipsis.
    b.lastMeetingTitle = QString(39, u'a') + u" "_s + QString(10, u'b');
    EXPECT_EQ(b.historyLine(seoul, usEnglish), u"3 meetings this year · last Jan 5 · "_s + QString(39, u'a') + u"…"_s);
    b.lastMeetingTitle.reset();
    EXPECT_EQ(b.historyLine(seoul, usEnglish), u"3 meetings this year · last Jan 5"_s);
    // The day is the day in the given zone.
    b.lastMeeting = utc("2026-01-05T20:00:00Z");
    // 20:00 UTC is 05:00 on January 6 in Seoul.
    EXPECT_EQ(b.historyLine(seoul, usEnglish), u"3 meetings this year · last Jan 6"_s);
    // The locale changes only the date; the words around it stay English.
    EXPECT_EQ(b.historyLine(seoul, QLocale(QLocale::Korean, QLocale::SouthKorea)),
              u"3 meetings this year · last 1월 6일"_s);

    // A summary takes the place of the history line, so the line disappears even though its facts
    // are still there.
    AttendeeBrief withSummary = b;
    withSummary.summary = u"Owes you a quote."_s;
    EXPECT_EQ(withSummary.historyLine(seoul, usEnglish), std::nullopt);
    // An unknown count and a count of zero are treated alike: there is no history to tell.
    for (const std::optional<qint64> count : {std::optional<qint64>(), std::optional<qint64>(0)}) {
        AttendeeBrief none = b;
        none.meetingsCount = count;
        EXPECT_EQ(none.historyLine(seoul, usEnglish), std::nullopt);
    }
    AttendeeBrief noLast = b;
    noLast.lastMeeting.reset();
    EXPECT_EQ(noLast.historyLine(seoul, usEnglish), std::nullopt);
}

TEST(AttendeeBriefDisplay, BadgeAndOrdinals)
{
    // The count is of past meetings and the badge names the coming one, so 2 gives "3rd". Numbers
    // ending in 11 to 13 take "th" whatever the hundreds: 110 gives "111th", while 20 gives
    // "21st".
    const struct {
        qint64 count;
        const char *badge;
    } outsiders[] = {{1, "2nd meeting"},   {2, "3rd meeting"},   {3, "4th meeting"},   {10, "11th meeting"},
                     {11, "12th meeting"}, {12, "13th meeting"}, {20, "21st meeting"}, {110, "111th meeting"},
                     {111, "112th meeting"}, {0, "First meeting"}};
    for (const auto &c : outsiders) {
        AttendeeBrief b;
        b.isExternal = true;
        b.meetingsCount = c.count;
        EXPECT_EQ(b.meetingBadge(), QString::fromUtf8(c.badge)) << c.count;
    }
    // A colleague gets a badge only for a first meeting, and only when the count is known to be
    // zero.
    AttendeeBrief colleague;
    colleague.meetingsCount = 4;
    EXPECT_EQ(colleague.meetingBadge(), std::nullopt);
    colleague.meetingsCount = 0;
    EXPECT_EQ(colleague.meetingBadge(), u"First meeting"_s);
    colleague.meetingsCount.reset();
    EXPECT_EQ(colleague.meetingBadge(), std::nullopt);
    // ordinal takes the number itself, without the extra one the badge adds: 113 ends in 13 and
    // takes "th", 122 ends in 22 and takes "nd".
    EXPECT_EQ(AttendeeBrief::ordinal(1), u"1st"_s);
    EXPECT_EQ(AttendeeBrief::ordinal(113), u"113th"_s);
    EXPECT_EQ(AttendeeBrief::ordinal(122), u"122nd"_s);
}

} // namespace

} // namespace AttendeeBriefServiceTestCases
