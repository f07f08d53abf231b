// The prompts are what the AI server receives: each is compared byte for
// byte with a golden text.
#include "Services/AI/PrepPrompt.h"

#include "testkit/TestEnvironment.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace PrepPromptGoldenTestCases {

using namespace Qt::StringLiterals;

namespace {

// Decodes the fixture's text as UTF-8, while the file name is plain ASCII and goes through
// Latin-1. A change of wording or spacing in a prompt fails here until the fixture is changed with
// it.
QString golden(const char *name)
{
    return QString::fromUtf8(QuorvantaTest::readFixture(u"prep_prompts/"_s + QString::fromLatin1(name)));
}

// The text must carry its Z: Qt reads an ISO time without an offset as local time, and the result
// would then depend on the machine's zone.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Locale and zone are passed into the prompt rather than read from the system, so its dates come
// out the same on every machine. Seoul is nine hours ahead of UTC: 01:00Z is written as 10:00
// there.
const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
const QTimeZone seoul("Asia/Seoul");

// A missing name and an empty one are different inputs: std::nullopt against an empty string. The
// full message below has one attendee of each kind.
Attendee attendee(const char *email, std::optional<QString> name, bool isSelf = false, bool isResource = false)
{
    Attendee a;
    a.email = QString::fromUtf8(email);
    a.name = std::move(name);
    a.isSelf = isSelf;
    a.isResource = isResource;
    return a;
}

} // namespace

TEST(PrepPromptGolden, SystemPrompts)
{
    using PrepPrompt::Searched;
    // Rows four and five share one golden: sources without a searched place give the same short
    // prompt as no sources at all. The topic prompt needs both hasSources and at least one search.
    const struct {
        bool hasSources;
        Searched searched;
        const char *language;
        const char *file;
    } cases[] = {
        {true, {true, true, 30, 30}, "Korean", "system_topic_both_korean.txt"},
        {true, {true, false, 30, 30}, "English", "system_topic_email_english.txt"},
        {true, {false, true, 30, 30}, "Japanese", "system_topic_slack_japanese.txt"},
        {true, {false, false, 30, 30}, "English", "system_short_unsearched_english.txt"},
        {false, {false, false, 30, 30}, "English", "system_short_unsearched_english.txt"},
        {false, {false, true, 30, 30}, "Chinese", "system_short_slack_chinese.txt"},
        {false, {true, true, 30, 30}, "English", "system_short_both_english.txt"},
        {false, {true, false, 30, 30}, "Korean", "system_short_email_korean.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepPrompt::system(c.hasSources, c.searched, QString::fromLatin1(c.language)), golden(c.file)) << c.file;
}

TEST(PrepPromptGolden, RewritePrompts)
{
    EXPECT_EQ(PrepPrompt::rewriteSystem(u"Korean"_s), golden("rewrite_korean.txt"));
    EXPECT_EQ(PrepPrompt::rewriteSystem(u"English"_s), golden("rewrite_english.txt"));
}

TEST(PrepPromptGolden, UserMessageOfABareMeeting)
{
    Meeting meeting;
    meeting.id = u"primary|w1"_s;
    meeting.title = u"Weekly sync"_s;
    meeting.start = utc("2026-03-02T00:00:00Z");
    meeting.end = utc("2026-03-02T00:30:00Z");
    const QString message = PrepPrompt::userMessage(meeting, {}, {}, std::nullopt, std::nullopt, {}, {}, u"English"_s,
                                                    std::nullopt, seoul, usEnglish);
    EXPECT_EQ(message, golden("user_minimal_english.txt"));
}

TEST(PrepPromptGolden, UserMessageWithEveryPart)
{
    Meeting meeting;
    meeting.id = u"primary|l1"_s;
    meeting.title = u"Jane Doe님과 출시 점검"_s;
    meeting.start = utc("2026-03-02T01:00:00Z");
    meeting.end = utc("2026-03-02T02:00:00Z");
    // Differs from the reader's address below only in letter case. Organizers are matched without
    // regard to case, so this meeting counts as the reader's own.
    meeting.organizerEmail = u"JANE.DOE@corp.example"_s;
    meeting.attendees = {
        attendee("jane.doe@corp.example", u"Jane Doe"_s, true),
        attendee("room-3f@resource.example", u"3F"_s, false, true),
        attendee("mina@partner.example", u"Mina Park"_s),
        attendee("jun@corp.example", std::nullopt),
        attendee("empty@x.example", u""_s),
    };
    meeting.location = u"본사 3층 회의실"_s;
    meeting.details = u"출시 체크리스트 검토\n담당: Jane"_s;

    // The bodies mix names that stand for the reader (Jane, jdoe) with Janet, which only begins
    // like one and must stay. The second mail has no date, which the prompt has to put into words.
    std::vector<EmailSnippet> emails{
        {u"m1"_s, u"t1"_s, u"Jane Doe <jane.doe@corp.example>"_s, u"Re: Jane's checklist"_s,
         utc("2026-02-27T05:00:00Z"), u"Jane 씨가 QA를 맡기로 했습니다. Janet은 휴가."_s},
        {u"m2"_s, u"t2"_s, u"Mina Park <mina@partner.example>"_s, u"출시 일정"_s, std::nullopt,
         u"jdoe가 승인하면 진행합니다."_s},
    };
    std::vector<SlackMessage> slack(2);
    slack[0].id = u"p1"_s;
    slack[0].text = u"Jane Doe's build is green; ping Jane."_s;
    slack[0].user = u"Jane Doe"_s;
    slack[0].channel = u"launch"_s;
    slack[0].date = utc("2026-03-01T03:00:00Z");
    // This message has no date, and its MaryJane must not be taken for Jane, because a letter
    // stands before the name.
    slack[1].id = u"p2"_s;
    slack[1].text = u"MaryJane QA done"_s;
    slack[1].user = u"Mina Park"_s;
    slack[1].channel = u"qa"_s;

    // The two day counts differ, 30 and 14, so a text that took one for the other would not match.
    // The notes have blank space around them, which is trimmed before they are written.
    const QString message = PrepPrompt::userMessage(meeting, emails, slack, u"jane.doe@corp.example"_s, u"Jane Doe"_s,
                                                    {u"jdoe"_s, u"Jane Doe"_s}, {true, true, 30, 14}, u"Korean"_s,
                                                    u"  \n 예산 확인 필요 \n"_s, seoul, usEnglish);
    EXPECT_EQ(message, golden("user_full_korean.txt"));
}

} // namespace PrepPromptGoldenTestCases
