// The daily brief's prompts are what the AI server receives: each is compared
// byte for byte with a golden text.
#include "Services/AI/MorningBriefService.h"

#include "Services/AI/PrepPrompt.h"

#include "testkit/TestEnvironment.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace MorningBriefGoldenTestCases {

using namespace Qt::StringLiterals;
using namespace MorningBriefService;

namespace {

// Fixtures are decoded as UTF-8 and not trimmed, so a line break at the end of a golden file is
// part of the expected text.
QString golden(const QString &name)
{
    return QString::fromUtf8(QuorvantaTest::readFixture(u"daily_brief/"_s + name));
}

// A fixed zone handed to the code under test, so the result does not depend on the zone of the
// machine.
const QTimeZone seoul("Asia/Seoul");
// 2026-03-02 18:00 in Seoul; the briefed day is the next one.
const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Takes a wall-clock time in Seoul on the briefed day and returns it in UTC: "09:00" becomes 00:00
// UTC on 3 March. The prompt has to turn it back with the zone it is given.
QDateTime at(const char *time)
{
    return QDateTime(QDate(2026, 3, 3), QTime::fromString(QString::fromLatin1(time), u"HH:mm"_s), seoul).toUTC();
}

Attendee person(const QString &email, std::optional<QString> name, bool isSelf = false, bool isResource = false)
{
    Attendee a;
    a.email = email;
    a.name = std::move(name);
    a.isSelf = isSelf;
    a.isResource = isResource;
    return a;
}

// The defaults make a meeting without attendees that somebody else organizes; hosted marks the
// reader as organizer.
Meeting meeting(const QString &id, const QString &title, const char *from, const char *to,
                std::vector<Attendee> attendees = {}, bool hosted = false)
{
    Meeting m;
    m.id = id;
    m.title = title;
    m.start = at(from);
    m.end = at(to);
    m.attendees = std::move(attendees);
    m.isOrganizedByMe = hosted;
    return m;
}

} // namespace

TEST(MorningBriefGolden, SystemPrompts)
{
    for (const char *language : {"English", "Korean", "Japanese", "Chinese"}) {
        const QString name = QString::fromLatin1(language);
        // The fixture name is the language in lower case: "Korean" is compared with
        // system_korean.txt. The language is streamed so that a failure names it.
        EXPECT_EQ(systemPrompt(name), golden(u"system_"_s + name.toLower() + u".txt"_s)) << language;
    }
}

TEST(MorningBriefGolden, UserMessageInEnglish)
{
    const QString self = u"jamie@corp.example"_s;
    // The meetings differ in what the prompt has to describe: m2 spells one domain in two ways and
    // adds a gmail.com address and a third domain, m3 has no attendees, and m4 has only a room.
    const std::vector<Meeting> meetings{
        meeting(u"m1"_s, u"Weekly sync with Jamie"_s, "09:00", "09:30",
                {person(self, u"Jamie Park"_s, true), person(u"ana@corp.example"_s, u"Ana Lopez"_s),
                 person(u"room-4@resource.calendar.google.com"_s, u"Room 4"_s, false, true)},
                true),
        meeting(u"m2"_s, u"Acme renewal"_s, "10:00", "11:00",
                {person(u"bo@acme.io"_s, u"Bo Kim"_s), person(u"cy@Acme.IO"_s, u"Cy Lee"_s),
                 person(u"dee@gmail.com"_s, u"Dee Wu"_s), person(u"eve@beta.example"_s, u"Eve Ng"_s)}),
        meeting(u"m3"_s, u"Focus time"_s, "14:00", "15:00"),
        meeting(u"m4"_s, u"1:1"_s, "16:00", "16:30",
                {person(u"room-4@resource.calendar.google.com"_s, u"Room 4"_s, false, true)}, true),
    };
    const PrepTexts prep{{u"m1"_s, u"Jamie owns the Q2 plan; confirm dates with Ana."_s}};
    // m3 has subjects kept for it only if listed; an empty list gives no line.
    const Subjects subjects{{u"m2"_s, {u"Re: Renewal quote"_s, u"Pricing for Jamie's team"_s}}, {u"m3"_s, {}}};
    // The title and prep text of m1 and a subject of m2 mention the reader by name; the aliases
    // are how userMessage can recognise that.
    const QStringList aliases = PrepPrompt::readerAliases(u"Jamie Park"_s, self, {});

    // Current time, zone and locale are all passed in, which keeps the text the same on every
    // machine and day.
    const QString message = userMessage(meetings, at("12:00"), prep, subjects, self, aliases, u"English"_s, now, seoul,
                                        QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(message, golden(u"user_english.txt"_s));
}

TEST(MorningBriefGolden, UserMessageInKorean)
{
    const QString self = u"jimin@corp.example"_s;
    // A prep text of 400 characters: cut to 350 and "…" in the prompt.
    QString longPrep;
    while (longPrep.size() < 400)
        longPrep += u"예산안 초안을 검토하고 다음 분기 일정을 확정합니다. "_s;
    // The loop stops at 400 or somewhat more, and this cuts to exactly 400. Each Hangul syllable
    // here is one UTF-16 unit, so the cut cannot split a character.
    longPrep.truncate(400);
    // The reader and a colleague in k1 share a family name, so the two must be told apart by more
    // than that.
    const std::vector<Meeting> meetings{
        meeting(u"k1"_s, u"주간 회의"_s, "09:00", "10:00",
                {person(self, u"박지민"_s, true), person(u"seojun@corp.example"_s, u"박서준"_s)}, true),
        meeting(u"k2"_s, u"파트너사 미팅"_s, "13:30", "14:30",
                {person(u"minjun@partner.co.kr"_s, u"김민준"_s), person(u"yuna@naver.com"_s, u"이유나"_s)}),
        meeting(u"k3"_s, u"Design review"_s, "16:00", "17:00"),
    };
    const PrepTexts prep{{u"k1"_s, longPrep}};
    const Subjects subjects{{u"k2"_s, {u"회신: 계약서 검토 요청"_s}}};
    const QStringList aliases = PrepPrompt::readerAliases(u"박지민"_s, self, {});

    // Uses a Korean locale besides the language name, so dates and times are compared in their
    // Korean form too.
    const QString message = userMessage(meetings, at("12:00"), prep, subjects, self, aliases, u"Korean"_s, now, seoul,
                                        QLocale(QLocale::Korean, QLocale::SouthKorea));
    EXPECT_EQ(message, golden(u"user_korean.txt"_s));
    // One of the three titles is English, and the language chosen for the brief is still Korean.
    EXPECT_EQ(language(meetings), u"Korean"_s);
}

} // namespace MorningBriefGoldenTestCases
