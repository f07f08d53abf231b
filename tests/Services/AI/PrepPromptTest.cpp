/*
 * Checks the rules behind the prep prompts one by one: picking and judging a language, turning the
 * reader's names into the second person, stripping talk about sources, and choosing which parts of
 * a meeting reach the user message. The text rules run as tables of input and expected output, and
 * a mismatch prints the input. The alias list and the second-person rewrite belong together,
 * because the rewrite relies on the list's order. User messages are built through one helper with
 * a fixed zone and locale, then searched for single lines or fragments instead of being compared
 * whole.
 */
#include "Services/AI/PrepPrompt.h"

#include "Support/TextCut.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace PrepPromptTestCases {

using namespace Qt::StringLiterals;

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Sets only the id, title and times, so a test adds just the part it looks at and other sections
// can't appear by chance.
Meeting bareMeeting()
{
    Meeting meeting;
    meeting.id = u"primary|x"_s;
    meeting.title = u"Sync"_s;
    meeting.start = utc("2026-03-02T00:00:00Z");
    meeting.end = utc("2026-03-02T00:30:00Z");
    return meeting;
}

// The default Searched value means that no mailbox was searched, so mails passed without it get no
// section of their own. Slack messages, the reader's name and the other names stay empty.
QString message(const Meeting &meeting, const std::vector<EmailSnippet> &emails = {},
                const std::optional<QString> &selfEmail = std::nullopt, PrepPrompt::Searched searched = {},
                const std::optional<QString> &notes = std::nullopt)
{
    return PrepPrompt::userMessage(meeting, emails, {}, selfEmail, std::nullopt, {}, searched, u"English"_s, notes,
                                   QTimeZone("Asia/Seoul"), QLocale(QLocale::English, QLocale::UnitedStates));
}

// The text between a section's heading line and the next line feed.
QString lineAfter(const QString &text, const QString &heading)
{
    const qsizetype at = text.indexOf(heading);
    // The marker keeps a missing heading apart from a heading with nothing after it; an empty
    // string would look the same for both.
    if (at < 0)
        return u"<missing>"_s;
    // The message ends with a closing instruction on a line of its own, so a line feed follows the
    // section lines read here.
    const qsizetype from = at + heading.size();
    return text.mid(from, text.indexOf(u'\n', from) - from);
}

QString repeated(const QString &piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(PrepPrompt, TakesTheLanguageFromTheTitlesScripts)
{
    // One character of a deciding script is enough, however much Latin text surrounds it. Kana
    // beside ideographs means Japanese, while ideographs alone mean Chinese, so a Japanese title
    // without kana is taken for Chinese. Emoji, digits, accented Latin and an empty title leave
    // English.
    const struct {
        const char *title;
        const char *language;
    } cases[] = {
        {"Roadmap 리뷰", "Korean"},
        {"週次定例", "Chinese"}, // ideographs only
        {"週次ミーティング", "Japanese"},
        {"会議 with 김", "Korean"}, // Hangul wins over ideographs
        {"ㅋ", "Korean"}, // compatibility jamo
        {"\u1100", "Korean"}, // conjoining jamo
        {"", "English"},
        {"Q3 planning: 2026/27 (v2)!", "English"},
        {"🎉 Launch party 👩‍👩‍👧", "English"},
        {"Réunion d’équipe", "English"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepPrompt::language(QString::fromUtf8(c.title)), QString::fromLatin1(c.language)) << c.title;
}

TEST(PrepPrompt, GivesEachLanguageItsInstruction)
{
    EXPECT_EQ(PrepPrompt::languageInstruction(u"Korean"_s), u"반드시 한국어로 작성하세요."_s);
    EXPECT_EQ(PrepPrompt::languageInstruction(u"Japanese"_s), u"必ず日本語で書いてください。"_s);
    EXPECT_EQ(PrepPrompt::languageInstruction(u"Chinese"_s), u"请务必用中文撰写。"_s);
    EXPECT_EQ(PrepPrompt::languageInstruction(u"English"_s), u"Write it in English."_s);
    // A name that matches no known language falls back to the English instruction instead of
    // failing, so callers must pass the exact spelling that language() returns.
    EXPECT_EQ(PrepPrompt::languageInstruction(u"korean"_s), u"Write it in English."_s); // exact comparison
}

TEST(PrepPrompt, JudgesTheLanguageOfATextByItsLetters)
{
    // The rows bracket the limits. English tolerates 1 foreign letter in 8 (12.5 percent) but not
    // 2 in 9 (22 percent); Korean needs more than 2 Hangul letters in 10, and 3 are enough.
    // Japanese is judged by kana, so seven ideographs without any fail. A text with no letters
    // passes for the language asked about, because there is nothing to judge. If combining marks
    // were not counted, the last row would be 1 in 5 instead of 1 in 9.
    const struct {
        const char *language;
        const char *text;
        bool written;
    } cases[] = {
        {"Korean", "123 - 45!", true},
        {"Japanese", "", true},
        {"English", "한국abcdefg", false}, // 2 of 9
        {"English", "한abcdefg", true}, // 1 of 8
        {"Korean", "한국어abcdefg", true}, // 3 of 10
        {"Korean", "한국abcdefgh", false}, // 2 of 10
        {"Japanese", "会議の資料を確認", true}, // 2 kana of 8
        {"Japanese", "会議資料確認済", false},
        {"Chinese", "会议ok", true},
        {"Chinese", "会abcdefgh", false},
        {"Korean", "\u1112\u1161\u11AB", true}, // conjoining jamo are letters and Hangul
        {"English", "e\u0301e\u0301e\u0301e\u0301한", true}, // combining marks count as letters: 1 of 9
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepPrompt::isWritten(QString::fromLatin1(c.language), QString::fromUtf8(c.text)), c.written)
            << c.language << " " << c.text;
}

TEST(PrepPrompt, CollectsTheReadersAliasesLongestFirst)
{
    // The name is trimmed and its first word becomes a second alias. Jane Doe, given twice, is
    // listed once; the single letter J and the address part jd are not taken.
    EXPECT_EQ(PrepPrompt::readerAliases(u"  Jane Doe  "_s, u"jd@corp.example"_s, {u"Jane Doe"_s, u"J"_s}),
              (QStringList{u"Jane Doe"_s, u"Jane"_s}));
    // Without a name, the part of the address before the @ sign serves as an alias. The blank
    // entry is dropped, and ten characters sort before three.
    EXPECT_EQ(PrepPrompt::readerAliases(std::nullopt, u"minjun.kim@corp.example"_s, {u"김민준"_s, u" "_s}),
              (QStringList{u"minjun.kim"_s, u"김민준"_s}));
    // Counting is by characters: a family emoji is one character, so it is dropped.
    EXPECT_EQ(PrepPrompt::readerAliases(u"👩‍👩‍👧"_s, std::nullopt, {}), QStringList{});
    // A one-word name adds no first name; pieces are split at U+0020 only.
    EXPECT_EQ(PrepPrompt::readerAliases(u"Ana\u00A0Lima"_s, std::nullopt, {u"Bo  Ek"_s}),
              (QStringList{u"Ana\u00A0Lima"_s, u"Bo  Ek"_s, u"Bo"_s}));
    // With nothing before the @ sign, the part after it is taken.
    EXPECT_EQ(PrepPrompt::readerAliases(std::nullopt, u"@corp.example"_s, {}), QStringList{u"corp.example"_s});
    EXPECT_TRUE(PrepPrompt::readerAliases(std::nullopt, std::nullopt, {}).isEmpty());
}

TEST(PrepPrompt, TurnsTheReaderIntoTheSecondPerson)
{
    const QStringList jane{u"Jane"_s};
    // The form is chosen by what follows the name: a possessive gives "your", a Korean honorific
    // or particle gives 본인, anything else gives "you". The honorific is swallowed together with
    // the space before it, while a particle such as 이 stays. The possessive has to be handled
    // before the bare name, or "Jane's plan" would become "you's plan". A letter or digit directly
    // after the name, as in Janet or Jane2, blocks the match, but an underscore does not.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"Jane's plan", "your plan"},
        {"Jane’s plan", "your plan"},
        {"JANE'S plan", "your plan"},
        {"Jane님 확인", "본인 확인"},
        {"Jane 씨 확인", "본인 확인"},
        {"Jane이 맡음", "본인이 맡음"},
        {"ask Jane.", "ask you."},
        {"ask jane", "ask you"},
        {"Janet and MaryJane", "Janet and MaryJane"},
        {"Jane2 Jane_x", "Jane2 you_x"},
        {"éJane", "éyou"}, // only ASCII letters and digits guard the start
        {"Jane's", "your"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepPrompt::secondPerson(QString::fromUtf8(c.in), jane), QString::fromUtf8(c.out)) << c.in;

    // The full name goes before its first name can break it apart.
    const QStringList aliases = PrepPrompt::readerAliases(u"Jane Doe"_s, std::nullopt, {});
    // If Jane were replaced first, the text would read "you Doe and you". This is why
    // readerAliases sorts the longest alias first.
    EXPECT_EQ(PrepPrompt::secondPerson(u"Jane Doe and Jane"_s, aliases), u"you and you"_s);
    // Metacharacters in a name match literally, and replacements are plain text.
    EXPECT_EQ(PrepPrompt::secondPerson(u"Hi J.R. (Bob)+, hi JxR"_s, {u"J.R. (Bob)+"_s}), u"Hi you, hi JxR"_s);
    EXPECT_EQ(PrepPrompt::secondPerson(u"Jane"_s, {}), u"Jane"_s);
    // Korean names.
    EXPECT_EQ(PrepPrompt::secondPerson(u"김민준님이 김민준에게"_s, {u"김민준"_s}), u"본인이 본인에게"_s);
}

TEST(PrepPrompt, StripsTalkAboutTheSources)
{
    // A source phrase goes together with its comma, at the start of the text or of a later
    // sentence, and the next letter is then capitalised, because it now opens the sentence. A
    // sentence that starts with a digit or a quotation mark is left as it is. Capitalising can
    // lengthen the text: ß becomes SS.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"According to the emails, the launch moved.", "The launch moved."},
        {"according to the recent emails and Slack messages, budget is set.", "Budget is set."},
        {"Based on recent messages the team agreed.", "The team agreed."},
        {"Per Slack, ship it.", "Ship it."},
        {"The plan is fixed. based on e-mail it slips.", "The plan is fixed. It slips."},
        {"done.  next step is QA", "Done. Next step is QA"},
        {"a   b", "A  b"}, // one pass: three spaces become two
        {"3 items remain. ok", "3 items remain. Ok"},
        {"\"quoted\" start", "\"quoted\" start"},
        {"최근 이메일에 따르면, 출시가 연기되었습니다.", "출시가 연기되었습니다."},
        {"받은 메일과 슬랙 메시지를 통해 예산이 확정되었습니다.", "예산이 확정되었습니다."},
        {"메시지들을 통해 확인됨", "확인됨"},
        {"Slack 메시지에 따르면 완료", "완료"},
        {"straße. ßtraße", "Straße. SStraße"}, // full upper-case mapping
        {"why? é", "Why? É"},
        {"", ""},
        {"  leading space", " Leading space"}, // capitalised after white space, not trimmed
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepPrompt::stripSourceTalk(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PrepPrompt, WritesOnlyThePartsAMeetingHas)
{
    Meeting meeting = bareMeeting();
    const QString bare = message(meeting);
    EXPECT_FALSE(bare.contains(u"Organizer:"_s));
    EXPECT_FALSE(bare.contains(u"Attendees:"_s));
    EXPECT_FALSE(bare.contains(u"Location:"_s));
    EXPECT_FALSE(bare.contains(u"Invite description:"_s));
    // With no mails or Slack messages the closing line asks for the short note; with mails it asks
    // for the topic briefing, as a later test shows.
    EXPECT_TRUE(bare.endsWith(u"\nWrite the short note now in English. Write it in English."_s));

    // 30 other attendees: only the first 25 appear.
    for (int i = 0; i < 30; ++i) {
        // These attendees have no name, so the address itself is written. The addresses hold no
        // comma, which lets the check below count people by splitting at the separator.
        Attendee a;
        a.email = u"p%1@corp.example"_s.arg(i);
        meeting.attendees.push_back(a);
    }
    const QString attendees = lineAfter(message(meeting), u"Attendees: "_s);
    EXPECT_EQ(attendees.split(u", "_s).size(), 25);
    // Addresses are numbered from 0, so p24 is the twenty-fifth: the list keeps the invite's order
    // and drops the tail.
    EXPECT_TRUE(attendees.endsWith(u"p24@corp.example"_s));
}

TEST(PrepPrompt, NamesTheOrganizerAsYouOnlyWhenItIsTheReader)
{
    Meeting meeting = bareMeeting();
    meeting.organizerEmail = u"Boss@Corp.example"_s;
    // The comparison ignores case, but when the organizer is someone else the address is written
    // with its original capitals.
    EXPECT_EQ(lineAfter(message(meeting, {}, u"boss@corp.EXAMPLE"_s), u"Organizer: "_s), u"you"_s);
    EXPECT_EQ(lineAfter(message(meeting, {}, std::nullopt), u"Organizer: "_s), u"Boss@Corp.example"_s);
    EXPECT_EQ(lineAfter(message(meeting, {}, u"me@corp.example"_s), u"Organizer: "_s), u"Boss@Corp.example"_s);
    // The meeting's own flag is enough, even when the reader's address is unknown.
    meeting.isOrganizedByMe = true;
    EXPECT_EQ(lineAfter(message(meeting, {}, std::nullopt), u"Organizer: "_s), u"you"_s);
}

TEST(PrepPrompt, CutsTheInviteDescriptionAtFifteenHundredCharacters)
{
    Meeting meeting = bareMeeting();
    // Each family emoji is one character of several UTF-16 units.
    const QString family = u"👩‍👩‍👧"_s;
    // Exactly at the limit, so the text stays whole. Each emoji takes 8 UTF-16 units, so a limit
    // counted in units would cut this text of 12000 units far too early.
    meeting.details = repeated(family, 1500);
    EXPECT_TRUE(message(meeting).contains(u"Invite description:\n"_s + *meeting.details + u"\n"_s));

    // This makes 1501 characters. Cutting at 1500 leaves 1499 emoji and a space; the space is
    // dropped before the ellipsis is added.
    meeting.details = repeated(family, 1499) + u" "_s + family;
    const QString cut = u"Invite description:\n"_s + repeated(family, 1499) + u"\u2026\n"_s;
    EXPECT_TRUE(message(meeting).contains(cut));
}

TEST(PrepPrompt, AddsTheReadersNotesWhenTheyHoldText)
{
    Meeting meeting = bareMeeting();
    // The ideographic space U+3000 counts as blank too, so these notes hold no text and their
    // heading is left out.
    EXPECT_FALSE(message(meeting, {}, std::nullopt, {}, u" \n\t\u3000 "_s).contains(u"OWN NOTES"_s));

    // The leading line feed is trimmed first, which leaves 811 characters. The cut at 800 keeps
    // 799 letters and the space, and the space is then dropped before the ellipsis.
    const QString notes = repeated(u"가"_s, 799) + u" \n"_s + repeated(u"나"_s, 10);
    const QString text = message(meeting, {}, std::nullopt, {}, u"\n"_s + notes);
    EXPECT_TRUE(text.contains(u"add what they don't already have)\n"_s + repeated(u"가"_s, 799) + u"\u2026\n"_s));

    // Exactly 800 characters pass without a cut or an ellipsis.
    const QString exact = repeated(u"나"_s, 800);
    EXPECT_TRUE(message(meeting, {}, std::nullopt, {}, exact).contains(u"have)\n"_s + exact + u"\n"_s));
}

TEST(PrepPrompt, ShowsMailOnlyWhenTheMailboxWasSearched)
{
    Meeting meeting = bareMeeting();
    const std::vector<EmailSnippet> emails{
        {u"m1"_s, u"t1"_s, u"x@y.example"_s, u"Subject"_s, std::nullopt, u"Body"_s}};

    // Two separate decisions: the mail passed in selects the topic briefing as the closing
    // request, while the mail section itself depends on the searched flag.
    const QString unsearched = message(meeting, emails);
    EXPECT_FALSE(unsearched.contains(u"RELATED EMAILS"_s));
    EXPECT_TRUE(unsearched.endsWith(u"\nWrite the topic briefing now in English. Write it in English."_s));

    // The 7 is the mail window in days and appears in the heading. The mail has no date, so
    // "unknown date" fills its place and the line keeps its shape.
    const QString searched = message(meeting, emails, std::nullopt, {true, false, 7, 0});
    EXPECT_TRUE(searched.contains(u"\nRELATED EMAILS (last 7 days)\n[E1] From: x@y.example | unknown date | Subject: Subject\nBody\n\n"_s));

    // An empty reader address is in every sender: it must not make a mail the reader's.
    const QString emptySelf = message(meeting, emails, u""_s, {true, false, 7, 0});
    EXPECT_TRUE(emptySelf.contains(u"From: x@y.example"_s));
}

} // namespace PrepPromptTestCases
