/*
 * Follows the menu bar title from a list of meetings to the text on screen. Resolving picks the
 * live or next meeting or reports free time, the text adds a countdown, a clock time or "Now", and
 * shortening makes the meeting's title fit. The width measure is passed in as a function, so most
 * cases use exact made-up widths and some count the calls; one test uses the system font. The
 * Korean test installs a translator for the whole process and has to take it out again.
 */
#include "Presentation/MenuBarTitle.h"

#include "Support/TextCut.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const QDateTime noon(QDate(2025, 3, 4), QTime(12, 0), Qt::UTC);

// Offsets are seconds from noon, and the end is an offset too, not a length: (-3600, 0) ends
// exactly at noon.
Meeting meeting(const char *title, qint64 startOffset, qint64 endOffset)
{
    Meeting m;
    m.id = QStringLiteral("primary|") + QString::fromUtf8(title);
    m.eventID = QString::fromUtf8(title);
    m.calendarID = QStringLiteral("primary");
    m.title = QString::fromUtf8(title);
    m.start = noon.addSecs(startOffset);
    m.end = noon.addSecs(endOffset);
    return m;
}

// Ten points per character: easy widths to reason about.
qreal tenPerCharacter(const QString &text) { return qreal(TextCut::characterCount(text)) * 10; }

// Free is tested first because it has no meeting to dereference.
QString describe(const MenuBarTitle &title)
{
    if (title.isFree())
        return QStringLiteral("free");
    return title.meetingValue()->title + (title.isLive() ? QStringLiteral(" live") : QStringLiteral(" next"));
}

} // namespace

TEST(MenuBarTitleResolve, ChoosesTheLiveOrNextMeeting)
{
    // This meeting and the all-day one both run across noon, so they would be live if they were
    // not passed over.
    Meeting declined = meeting("Declined", -60, 3600);
    declined.selfResponse = QStringLiteral("declined");
    Meeting tentative = meeting("Tentative", -60, 3600);
    tentative.selfResponse = QStringLiteral("tentative");
    Meeting allDay = meeting("AllDay", -3600, 36000);
    allDay.isAllDay = true;

    struct Case {
        const char *name;
        std::vector<Meeting> meetings;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, "free"},
        {"only ended, declined and all-day", {meeting("Ended", -3600, 0), declined, allDay}, "free"},
        {"any response but declined counts", {tentative}, "Tentative live"},
        {"live with nothing after stays until it ends", {meeting("A", -3000, 60)}, "A live"},
        {"next without live", {meeting("B", 7200, 9000)}, "B next"},
        {"starting now is live", {meeting("A", 0, 1800)}, "A live"},
        {"live began 9:59 ago, next far away", {meeting("A", -599, 3600), meeting("B", 3600, 5400)}, "A live"},
        {"live began 10:00 ago gives way", {meeting("A", -600, 3600), meeting("B", 3600, 5400)}, "B next"},
        {"next exactly at the hand-off", {meeting("A", -60, 3600), meeting("B", 600, 5400)}, "B next"},
        {"next one second beyond the hand-off", {meeting("A", -60, 3600), meeting("B", 601, 5400)}, "A live"},
        {"first of two running meetings is live", {meeting("A", -120, 3600), meeting("B", -60, 3600)}, "A live"},
    };
    // A running meeting gives way only if another one follows, and then in two ways: it began at
    // least 600 s ago, or the next starts within the hand-off, 600 s included. At 599 s and 601 s
    // it stays. Without a successor A is kept even after 50 minutes. A meeting that ends at this
    // very moment no longer counts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(MenuBarTitle::resolve(c.meetings, noon, 600)), c.expected);
    }
    // The ten minutes after which a live meeting gives way do not follow the hand-off.
    EXPECT_EQ(describe(MenuBarTitle::resolve({meeting("A", -600, 3600), meeting("B", 3600, 5400)}, noon, 60)), "B next");
    // Here the live meeting is just five minutes old, but a hand-off of an hour takes in the one
    // that starts in 30 minutes.
    EXPECT_EQ(describe(MenuBarTitle::resolve({meeting("A", -300, 3600), meeting("B", 1800, 5400)}, noon, 3600)), "B next");
}

TEST(MenuBarTitleText, CountdownClockAndNow)
{
    const QTimeZone seoul("Asia/Seoul");
    const auto next = [](qint64 offset) { return MenuBarTitle::meeting(meeting("Sync", offset, offset + 1800), false); };

    // Minutes round up, so 61 s read "2 min" and the countdown does not reach 0 before the start.
    // Beyond 600 s there is no countdown and the clock time takes over: 601 s after noon is
    // 21:10:01 in Seoul, shown as 9:10 without the seconds.
    struct Case {
        qint64 offset;
        std::optional<int> minutes;
        QString text;
    };
    // noon UTC is 21:00 in Seoul.
    const std::vector<Case> cases = {
        {30, 1, "1 min Sync"},
        {60, 1, "1 min Sync"},
        {61, 2, "2 min Sync"},
        {600, 10, "10 min Sync"},
        {601, std::nullopt, "9:10 Sync"},
        {3 * 3600 + 1800, std::nullopt, "12:30 Sync"},
        {15 * 3600, std::nullopt, "12:00 Sync"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        const MenuBarTitle title = next(c.offset);
        EXPECT_EQ(title.minutesUntilStart(noon), c.minutes);
        EXPECT_EQ(title.text(noon, tenPerCharacter, seoul), c.text);
    }
    // Without a current time there is nothing to count down from, so even a start in 30 seconds is
    // given as a clock time.
    EXPECT_EQ(next(601).text(tenPerCharacter, seoul), "9:10 Sync");
    EXPECT_EQ(next(30).text(tenPerCharacter, seoul), "9:00 Sync");

    const MenuBarTitle live = MenuBarTitle::meeting(meeting("Sync", 0, 1800), true);
    EXPECT_EQ(live.minutesUntilStart(noon), std::nullopt);
    EXPECT_EQ(live.text(noon, tenPerCharacter, seoul), "Now · Sync");
    EXPECT_EQ(live.text(tenPerCharacter, seoul), "Now · Sync");

    EXPECT_EQ(MenuBarTitle::free().text(tenPerCharacter), std::nullopt);
    EXPECT_EQ(MenuBarTitle::free().text(noon, tenPerCharacter), std::nullopt);
    EXPECT_EQ(MenuBarTitle::free().minutesUntilStart(noon), std::nullopt);
}

TEST(MenuBarTitleText, ClockTimeHasTwelveHoursWithoutMark)
{
    const QTimeZone newYork("America/New_York");
    struct Case {
        QTime local;
        const char *text;
    };
    for (const Case &c : {Case{QTime(14, 5), "2:05"}, Case{QTime(0, 30), "12:30"}, Case{QTime(12, 0), "12:00"},
                          Case{QTime(9, 59), "9:59"}}) {
        // The local time goes to UTC and back through the zone: 14:05 in July is 18:05 UTC and has
        // to return as 2:05. Midnight and noon are both written with 12, not 0.
        const QDateTime time(QDate(2025, 7, 1), c.local, newYork);
        EXPECT_EQ(MenuBarTitle::clockTime(time.toUTC(), newYork), c.text);
    }
}

TEST(MenuBarTitleShorten, RemovesDecorationAndFits)
{
    // Bracketed groups at either end are dropped whole, while one in the middle loses just its
    // brackets. If dropping them would leave nothing, the title keeps them.
    struct Case {
        QString title;
        QString expected;
    };
    // Up to ten characters fit in 104 points at ten points each.
    const std::vector<Case> cases = {
        {"[Ext] Plan (Room 4)", "Plan"},
        {"【공지】 회의 （3층）", "회의"},
        {"Plan (v2) go", "Plan v2 go"},
        {"Plan  \t x", "Plan x"},
        {"  [Tag only]  ", "[Tag only]"},
        {"(Room 4)", "(Room 4)"},
        {"Exactly 10", "Exactly 10"},
        {"Quarterly planning", "Quarterly…"},
        {"Plan its outing", "Plan its…"},
        {"👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻", "👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻…"},
    };
    // The ellipsis counts towards the width, so a cut title has nine characters and the mark.
    // "Plan its outing" would be cut after a space, which is dropped as well. An emoji joined from
    // several code points counts as one character and is not split.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(MenuBarTitle::shorten(c.title, tenPerCharacter), c.expected);
    }
    EXPECT_EQ(MenuBarTitle::shorten("Anything", [](const QString &) { return 200.0; }), "…");
}

// A huge title from an invitation is cut like a short one, without measuring
// every one of its prefixes.
TEST(MenuBarTitleShorten, HugeTitleIsCutFromItsStart)
{
    int measured = 0;
    const auto counting = [&measured](const QString &text) {
        ++measured;
        return tenPerCharacter(text);
    };
    // The title has 180,000 characters; measuring prefix after prefix would soon pass the limit of
    // 300 calls.
    EXPECT_EQ(MenuBarTitle::shorten(QStringLiteral("Planning ").repeated(20000), counting), "Planning…");
    EXPECT_LT(measured, 300);
}

// Invisible characters take no width, so the start of such a title fits
// however long it is: the cut point is searched for, never walked to.
TEST(MenuBarTitleShorten, InvisibleLeadIsCutInAFewMeasures)
{
    // Zero-width spaces measure nothing; every other character ten points.
    const auto visible = [](const QString &text) {
        QString shown = text;
        shown.remove(QChar(0x200B));
        return tenPerCharacter(shown);
    };
    int measured = 0;
    const auto counting = [&](const QString &text) {
        ++measured;
        return visible(text);
    };
    const QString lead = QString(300, QChar(0x200B));
    // Five letters fit in full; the longer runs have to be cut. The limit of 60 leaves ample room
    // for a halving search, about 14 steps over 8,300 characters, but not for walking across the
    // 300 invisible ones.
    for (const int letters : {5, 40, 4000, 8000}) {
        SCOPED_TRACE(letters);
        measured = 0;
        const QString title = lead + QString(letters, QLatin1Char('a'));
        const QString shortened = MenuBarTitle::shorten(title, counting);
        EXPECT_LT(measured, 60);
        if (letters <= 10) {
            EXPECT_EQ(shortened, title);
        } else {
            // Nine letters and the ellipsis make 100 points. The invisible lead stays in the
            // result, as it costs no width.
            EXPECT_EQ(shortened, lead + QString(9, QLatin1Char('a')) + QStringLiteral("…"));
        }
    }
    // Nothing fits: only the ellipsis is left, as before.
    EXPECT_EQ(MenuBarTitle::shorten(lead + QStringLiteral("abc"), [](const QString &) { return 500.0; }), "…");
}

// However many invisible characters lead a title, it is cut by characters
// before anything reads it: no pattern or measure sees more than the cut.
TEST(MenuBarTitleShorten, HugeInvisibleLeadIsCutByCharactersFirst)
{
    qsizetype longest = 0;
    int measured = 0;
    const auto counting = [&](const QString &text) {
        ++measured;
        longest = std::max(longest, text.size());
        QString shown = text;
        shown.remove(QChar(0x200B));
        return tenPerCharacter(shown);
    };
    // The visible word of the first title lies far behind the cut, the second has nothing visible,
    // and the third has two UTF-16 units to a character, so cutting by units and by characters
    // would differ.
    for (const QString &title : {QString(100000, QChar(0x200B)) + QStringLiteral("Standup"),
                                 QString(100000, QChar(0x200B)),
                                 QStringLiteral("e\u0301").repeated(50000)}) {
        longest = 0;
        measured = 0;
        const QString shortened = MenuBarTitle::shorten(title, counting);
        // The ellipsis is due even where the measured width is zero, because characters were left
        // out.
        EXPECT_TRUE(shortened.endsWith(QStringLiteral("…")));
        EXPECT_TRUE(title.startsWith(shortened.chopped(1)));
        // The measured size is in UTF-16 units and the limit in characters, hence the factor; the
        // 1 is for the ellipsis.
        EXPECT_LE(longest, MenuBarTitle::longestTitle * 4 + 1);
        EXPECT_LT(measured, 60);
    }
}

TEST(MenuBarTitleShorten, SystemFontMeasure)
{
    // Widths depend on the machine's font, so the test compares them with each other and with the
    // limit, not with fixed numbers.
    const auto measure = MenuBarTitle::systemFontMeasure();
    EXPECT_GT(measure("Planning"), 0);
    EXPECT_LT(measure("Plan"), measure("Planning review with the whole team"));

    const QString shortened = MenuBarTitle::shorten("Planning review with the whole team and every partner");
    EXPECT_TRUE(shortened.endsWith(u'…'));
    EXPECT_FALSE(shortened.endsWith(QStringLiteral(" …")));
    EXPECT_LE(measure(shortened), MenuBarTitle::maxTitleWidth);
    EXPECT_EQ(MenuBarTitle::shorten("Sync"), "Sync");
}

TEST(MenuBarTitleText, KoreanTexts)
{
    QTranslator korean;
    // A missing catalogue ends the test here, before the translator is installed.
    ASSERT_TRUE(korean.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    QCoreApplication::installTranslator(&korean);
    const auto live = MenuBarTitle::meeting(meeting("회의", 0, 1800), true).text(noon, tenPerCharacter);
    const auto soon = MenuBarTitle::meeting(meeting("회의", 300, 1800), false).text(noon, tenPerCharacter);
    // Both texts are taken before this and checked after it, so a failed check cannot leave later
    // tests in Korean.
    QCoreApplication::removeTranslator(&korean);
    EXPECT_EQ(live, "진행 중 · 회의");
    EXPECT_EQ(soon, "5분 후 회의");
}
