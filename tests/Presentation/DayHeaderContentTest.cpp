/*
 * Checks the wording of day headings, day sentences, meeting counts and status pills. The heading
 * functions take the offset from today and the day as separate arguments, so the caller has to
 * keep the two in step; the locale is passed in as well, and neither the clock nor the default
 * locale is consulted by the tests. One test builds its locale from an interface language and a
 * system locale, then runs the heading, a meeting's time range and an agenda row's start time
 * through it, since they have to agree.
 */
#include "Models/Meeting.h"
#include "Presentation/AgendaRowContent.h"
#include "Presentation/DayTitle.h"
#include "Presentation/MeetingCount.h"
#include "Presentation/StatusPillContent.h"
#include "Support/AppLanguage.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
// A Sunday.
const QDate sunday(2026, 1, 4);
} // namespace

TEST(DayTitle, TitleAndSubtitleByDistanceFromToday)
{
    struct Case {
        int offset;
        QDate day;
        DayTitle::Text english;
        DayTitle::Text korean;
    };
    // The first three rows keep the same date and change the offset alone: the offset picks the
    // word, the day supplies the date. "Yesterday", "Today" and "Tomorrow" stay English in the
    // Korean column because the locale argument shapes dates and weekday names, not these words.
    const Case cases[] = {
        {-1, QDate(2026, 1, 5), {"Yesterday", "Mon, Jan 5"}, {"Yesterday", "1월 5일 (월)"}},
        {0, QDate(2026, 1, 5), {"Today", "Mon, Jan 5"}, {"Today", "1월 5일 (월)"}},
        {1, QDate(2026, 1, 5), {"Tomorrow", "Mon, Jan 5"}, {"Tomorrow", "1월 5일 (월)"}},
        // Within six days: the weekday names the day (six days after a Sunday is a Saturday).
        {6, sunday.addDays(6), {"Saturday", "Jan 10"}, {"토요일", "1월 10일"}},
        {-6, sunday.addDays(-6), {"Monday", "Dec 29"}, {"월요일", "12월 29일"}},
        {2, sunday.addDays(2), {"Tuesday", "Jan 6"}, {"화요일", "1월 6일"}},
        // A week or more away: the date is the title, the weekday the subtitle.
        {7, sunday.addDays(7), {"Jan 11", "Sunday"}, {"1월 11일", "일요일"}},
        {-7, sunday.addDays(-7), {"Dec 28", "Sunday"}, {"12월 28일", "일요일"}},
        {30, sunday.addDays(30), {"Feb 3", "Tuesday"}, {"2월 3일", "화요일"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DayTitle::make(c.offset, c.day, english), c.english) << c.offset;
        EXPECT_EQ(DayTitle::make(c.offset, c.day, korean), c.korean) << c.offset;
    }
}

TEST(DayTitle, DatesAndTimesAreWrittenInTheInterfaceLanguageWithTheSystemsRegion)
{
    // The interface runs in English or Korean; the system's locale gives the
    // region (the order of day and month, the 12- or 24-hour clock) where the
    // interface language has data for it. The C locale has neither, and its
    // short time carries seconds.
    struct Case {
        const char *name;
        const char *language;
        QLocale system;
        const char *today;
        const char *inThreeDays;
        const char *range;
    };
    const Case cases[] = {
        {"English in the US", "en", QLocale(QLocale::English, QLocale::UnitedStates), "Mon, Mar 2", "Mar 5",
         "11:05 AM – 11:35 AM"},
        {"English in Britain", "en", QLocale(QLocale::English, QLocale::UnitedKingdom), "Mon, 2 Mar", "5 Mar",
         "11:05 – 11:35"},
        {"English interface on a German system", "en", QLocale(QLocale::German, QLocale::Germany), "Mon, 2 Mar", "5 Mar",
         "11:05 – 11:35"},
        {"the C locale", "en", QLocale::c(), "Mon, Mar 2", "Mar 5", "11:05 AM – 11:35 AM"},
        {"Korean interface on an English system", "ko", QLocale(QLocale::English, QLocale::UnitedStates),
         "3월 2일 (월)", "3월 5일", "오전 11:05 – 오전 11:35"},
        {"Korean on a Korean system", "ko", QLocale(QLocale::Korean, QLocale::SouthKorea), "3월 2일 (월)", "3월 5일",
         "오전 11:05 – 오전 11:35"},
    };
    const QTimeZone zone("Asia/Seoul");
    Meeting meeting;
    // The seconds are not zero on purpose: a time format that carries them would show 11:05:06 and
    // fail. The meeting is in the same zone the texts are asked for, so the machine's own zone
    // does not matter.
    meeting.start = QDateTime(QDate(2026, 3, 2), QTime(11, 5, 6), zone);
    meeting.end = QDateTime(QDate(2026, 3, 2), QTime(11, 35, 6), zone);
    for (const Case &c : cases) {
        const QLocale locale = AppLanguage::interfaceLocale(QString::fromLatin1(c.language), c.system);
        EXPECT_EQ(DayTitle::make(0, QDate(2026, 3, 2), locale).subtitle, QString::fromUtf8(c.today)) << c.name;
        EXPECT_EQ(DayTitle::make(3, QDate(2026, 3, 5), locale).subtitle, QString::fromUtf8(c.inThreeDays)) << c.name;
        // The alert panel and the notification; a row's start time alike.
        EXPECT_EQ(meeting.promptTimeRangeText(zone, locale), QString::fromUtf8(c.range)) << c.name;
        // The row shows the start alone, so the expected range is cut at its dash: "11:05 AM –
        // 11:35 AM" gives "11:05 AM". The separator must match the one in the table exactly,
        // spaces included.
        EXPECT_EQ(AgendaRowContent::timeText(meeting.start, zone, locale), QString::fromUtf8(c.range).section(QStringLiteral(" – "), 0, 0))
            << c.name;
    }
}

TEST(DayTitle, ANarrowHeaderShortensTheDateBeforeCuttingIt)
{
    // The weekday goes first: dropped beside "Yesterday", "Today" and
    // "Tomorrow", written short where it names the day.
    struct Case {
        int offset;
        DayTitle::Text shorter;
    };
    const Case cases[] = {
        {-1, {"Yesterday", "Mar 3"}},
        {0, {"Today", "Mar 4"}},
        {2, {"Fri", "Mar 6"}},
        {-6, {"Thu", "Feb 26"}},
        {8, {"Mar 12", "Thu"}},
    };
    const QDate wednesday(2026, 3, 4);
    for (const Case &c : cases) {
        // The forms run from widest to narrowest, and the first is the normal title, so a header
        // can take the first one that fits.
        const QList<DayTitle::Text> forms = DayTitle::shorter(c.offset, wednesday.addDays(c.offset), english);
        // first() and last() need a list that is not empty, hence ASSERT before them.
        ASSERT_EQ(forms.size(), 2) << c.offset;
        EXPECT_EQ(forms.first(), DayTitle::make(c.offset, wednesday.addDays(c.offset), english)) << c.offset;
        EXPECT_EQ(forms.last(), c.shorter) << c.offset;
    }
    // The Korean date loses its weekday in brackets in the same way.
    EXPECT_EQ(DayTitle::shorter(-1, wednesday.addDays(-1), korean).last(), (DayTitle::Text{"Yesterday", "3월 3일"}));
}

TEST(DayTitle, SentenceOfADayWithoutMeetings)
{
    struct Case {
        int offset;
        QString sentence;
    };
    // The wording follows the title's limits: up to six days away the weekday names the day, from
    // seven on the date does. So -6 gives Monday and 7 gives Jan 11.
    const Case cases[] = {
        {-1, "No meetings yesterday"},
        {0, "No meetings today"},
        {1, "No meetings tomorrow"},
        {2, "No meetings on Tuesday"},
        {-6, "No meetings on Monday"},
        {7, "No meetings on Jan 11"},
        {30, "No meetings on Feb 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DayTitle::noMeetings(c.offset, sunday.addDays(c.offset), english), c.sentence) << c.offset;
}

TEST(MeetingCount, OneMeetingElseTheCountInThePlural)
{
    // Zero takes the plural in English; 1 alone is singular.
    EXPECT_EQ(MeetingCount::label(0), QStringLiteral("0 meetings"));
    EXPECT_EQ(MeetingCount::label(1), QStringLiteral("1 meeting"));
    EXPECT_EQ(MeetingCount::label(2), QStringLiteral("2 meetings"));
    EXPECT_EQ(MeetingCount::label(12), QStringLiteral("12 meetings"));
}

TEST(StatusPillContent, LiveOrMinutesToTheStartRoundedUp)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    struct Case {
        qint64 secondsBefore;
        bool live;
        QString label;
    };
    // The live flag wins over the time, so 600 s before the start still reads "Now". Otherwise
    // seconds round up to minutes, and one minute or less reads "Starting now": 60 s does, 61 s
    // gives 2 min. The hour split comes after rounding: 150 * 60 + 1 s becomes 151 minutes, "In 2
    // hr 31 min".
    const Case cases[] = {
        {600, true, "Now"},
        {-300, true, "Now"},
        {90, false, "In 2 min"},
        {60, false, "Starting now"},
        {1, false, "Starting now"},
        {0, false, "Starting now"},
        {-120, false, "Starting now"}, // already started but not shown as live
        {61, false, "In 2 min"},
        {59 * 60, false, "In 59 min"},
        {59 * 60 + 30, false, "In 1 hr"}, // 60 minutes rounded up: never "In 60 min"
        {60 * 60, false, "In 1 hr"},
        {61 * 60, false, "In 1 hr 1 min"},
        {120 * 60, false, "In 2 hr"},
        {150 * 60 + 1, false, "In 2 hr 31 min"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StatusPillContent::label(start, start.addSecs(-c.secondsBefore), c.live), c.label) << c.secondsBefore;
}
