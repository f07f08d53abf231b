/*
 * Checks how a meeting becomes search text for mail and chat. Keywords are picked from the title,
 * or from the description when the title yields none, and the Gmail and Slack queries are built
 * from them. A title that merely names the attendees is treated apart: Gmail is searched by
 * participants and Slack not at all. The sets passed along hold further words to ignore, and most
 * cases pass an empty one.
 */
#include "Models/ContextQuery.h"

#include <gtest/gtest.h>

#include <vector>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace ContextQueryTestCases {

namespace {

// isSelf marks the user, whose own name must not count as an attendee's name.
Attendee person(const QString &email, std::optional<QString> name = std::nullopt, bool isSelf = false)
{
    Attendee a;
    a.email = email;
    a.name = std::move(name);
    a.isSelf = isSelf;
    return a;
}

// The ids and times are fixed; the cases vary the title, the attendees and the description.
Meeting meeting(const QString &title, std::vector<Attendee> attendees = {}, std::optional<QString> details = std::nullopt)
{
    Meeting m;
    m.id = QStringLiteral("primary|e1");
    m.eventID = QStringLiteral("e1");
    m.calendarID = QStringLiteral("primary");
    m.title = title;
    m.start = QDateTime(QDate(2024, 3, 15), QTime(10, 0), Qt::UTC);
    m.end = m.start.addSecs(1800);
    m.attendees = std::move(attendees);
    m.details = std::move(details);
    return m;
}

// The expected ending of every Gmail query, kept here once so that a change to it is made in one
// place.
const QString filter = QStringLiteral("-category:promotions -category:social -filename:ics");

} // namespace

TEST(ContextQuery, StopwordsAreTheEightyOneWords)
{
    // The size is that of a set, so a word listed twice would count once.
    EXPECT_EQ(ContextQuery::stopwords().size(), 81);
    for (const char *w : {"the", "catch-up", "weekly-sync", "1on1", "통화"})
        EXPECT_TRUE(ContextQuery::stopwords().contains(QString::fromUtf8(w))) << w;
}

TEST(ContextQuery, Keywords)
{
    struct Case {
        QString text;
        int limit;
        QStringList expected;
    };
    // Stop words, plain numbers and one-letter words are dropped, which leaves nothing of "2024 42
    // x a 1on1 Catch-Up", while "2024-Q1" stays because it isn't all digits. Repeats are found
    // without regard to case, and the first spelling is kept. Hyphens are removed at the ends of a
    // word but kept inside it.
    const std::vector<Case> cases = {
        {"Weekly sync: Q3 Budget & hiring plan", 8, {"Q3", "Budget", "hiring", "plan"}},
        {"Budget budget BUDGET roadmap", 8, {"Budget", "roadmap"}},
        {"--pre-launch-- review of co-op", 8, {"pre-launch", "co-op"}},
        {"2024 42 x a 1on1 Catch-Up", 8, {}},
        {"2024-Q1 plan", 8, {"2024-Q1", "plan"}},
        {"주간 회의: 예산 검토 / 채용", 8, {"예산", "검토", "채용"}},
        {"alpha beta gamma delta", 2, {"alpha", "beta"}},
        {"café résumé naïve", 8, {"café", "résumé", "naïve"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ContextQuery::keywords(c.text, c.limit), c.expected);
    }
}

TEST(ContextQuery, TopicKeywordsFallBackToTheDescription)
{
    const QSet<QString> none;
    // Five usable words, of which the title may give four, so "legal" is left out.
    EXPECT_EQ(ContextQuery::topicKeywords(meeting("Launch pricing contract renewal legal"), none),
              (QStringList{"Launch", "pricing", "contract", "renewal"}));
    // Excluding "pricing" still leaves words in the title, so the description isn't consulted.
    EXPECT_EQ(ContextQuery::topicKeywords(meeting("Launch pricing contract", {}, "Other words"), {"pricing"}),
              (QStringList{"Launch", "contract"}));
    // Only stop words, numbers and one-letter words in the title.
    EXPECT_EQ(ContextQuery::topicKeywords(meeting("Weekly sync 2024 x", {}, " \t\n\r\n  Vendor security audit prep tasks\nLater"), none),
              (QStringList{"Vendor", "security", "audit"}));
    EXPECT_EQ(ContextQuery::topicKeywords(meeting("Sync", {}, "Vendor security"), {"vendor"}), (QStringList{"security"}));
    // The description line counts only in its first 120 characters.
    EXPECT_EQ(ContextQuery::topicKeywords(meeting("Sync", {}, QString(118, u' ') + "ab cd"), none), (QStringList{"ab"}));
    EXPECT_EQ(ContextQuery::topicKeywords(meeting("Sync"), none), QStringList{});
}

TEST(ContextQuery, PeopleTitles)
{
    const std::vector<Attendee> people = {person("me@example.com", "Me Self", true), person("jane.doe@example.com", "Jane Doe"),
                                          person("bob_roe@example.com")};
    const QSet<QString> none;
    struct Case {
        Meeting meeting;
        bool expected;
    };
    // A title is about people when no topic word remains once attendee names and stop words are
    // gone. "jane and roe" passes because bob_roe's address supplies "roe"; "Jane budget" fails on
    // "budget". "Weekly sync" has no words left, so it passes as well unless a description brings
    // in a topic.
    const std::vector<Case> cases = {
        {meeting("Jane / Bob", people), true},
        {meeting("jane and roe 1on1", people), true},
        {meeting("Jane budget", people), false},
        // The user's own name is no attendee name.
        {meeting("Self", people), false},
        {meeting("Weekly sync", people), true},
        {meeting("Sync", people, "Jane Bob"), true},
        {meeting("Sync", people, "Budget talk"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meeting.title.toStdString());
        EXPECT_EQ(ContextQuery::isPeopleTitle(c.meeting, none), c.expected);
    }
}

TEST(ContextQuery, GmailQueries)
{
    const QSet<QString> none;
    // The first address is the user's but isn't marked as such, so it can be left out solely by
    // comparison with the address passed in.
    const std::vector<Attendee> two = {person("ME@example.com", std::nullopt, false), person("Kim@Partner.com", "Kim Lee"),
                                       person("ann@example.com", "Ann")};

    // Participants never include the user's own address, whatever its case.
    EXPECT_EQ(ContextQuery::gmailQueries(meeting("Pre-launch pricing", two), QStringLiteral("me@EXAMPLE.com"), 30, none),
              (QStringList{
                  "newer_than:30d \"Pre-launch\" pricing {from:kim@partner.com to:kim@partner.com from:ann@example.com to:ann@example.com} " + filter,
                  "newer_than:30d \"Pre-launch\" pricing " + filter,
                  "newer_than:30d {\"Pre-launch\" pricing} " + filter,
              }));
    // With one word and no participants the three forms would be the same text, so a single query
    // remains.
    EXPECT_EQ(ContextQuery::gmailQueries(meeting("Pricing"), std::nullopt, 30, none),
              QStringList{"newer_than:30d Pricing " + filter});
    EXPECT_EQ(ContextQuery::gmailQueries(meeting("Weekly sync"), std::nullopt, 30, none), QStringList{});

    // A people title: one query with at most 14 days and up to three others.
    EXPECT_EQ(ContextQuery::gmailQueries(meeting("Kim / Ann", two), QStringLiteral("me@example.com"), 30, none),
              QStringList{"newer_than:14d {from:kim@partner.com to:kim@partner.com from:ann@example.com to:ann@example.com} " + filter});
    EXPECT_EQ(ContextQuery::gmailQueries(meeting("Kim / Ann", two), QStringLiteral("me@example.com"), 7, none).value(0),
              "newer_than:7d {from:kim@partner.com to:kim@partner.com from:ann@example.com to:ann@example.com} " + filter);
    std::vector<Attendee> four = two;
    four.push_back(person("c@example.com"));
    four.push_back(person("d@example.com"));
    // Without the user these are four people, one more than a people title may have, so no query
    // is made.
    EXPECT_EQ(ContextQuery::gmailQueries(meeting("Kim / Ann", four), QStringLiteral("me@example.com"), 30, none), QStringList{});

    // At most eight participants.
    std::vector<Attendee> many;
    for (int k = 0; k < 10; ++k)
        many.push_back(person(QStringLiteral("p%1@example.com").arg(k)));
    const QString first = ContextQuery::gmailQueries(meeting("Budget", many), std::nullopt, 30, none).value(0);
    // p0 to p7 are the eight that fit; p8 is the first one left out.
    EXPECT_TRUE(first.contains("to:p7@example.com"));
    EXPECT_FALSE(first.contains("p8@example.com"));
}

TEST(ContextQuery, SlackQuery)
{
    const QSet<QString> none;
    const QDateTime now(QDate(2024, 3, 15), QTime(12, 0), Qt::UTC);
    const QTimeZone seoul("Asia/Seoul");
    // Slack takes two words at most, so "legal" is dropped, and the hyphenated word isn't quoted
    // as it is for Gmail. In Seoul it is 15 March, and 30 days earlier is 14 February, as 2024 is
    // a leap year.
    EXPECT_EQ(ContextQuery::slackQuery(meeting("Pre-launch pricing review legal"), 30, now, none, seoul),
              "Pre-launch pricing after:2024-02-14");
    // The date is that of the given time zone: 23:30 UTC is the next day in Seoul.
    EXPECT_EQ(ContextQuery::slackQuery(meeting("Pricing"), 1, QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC), none, seoul),
              "Pricing after:2024-03-01");
    // The same moment is 18:30 on 1 March in New York, so one day back is 29 February.
    EXPECT_EQ(ContextQuery::slackQuery(meeting("Pricing"), 1, QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC), none,
                                       QTimeZone("America/New_York")),
              "Pricing after:2024-02-29");
    // Stop words alone leave nothing to search for, and a title that just names an attendee, as in
    // the next case, gives no Slack query either.
    EXPECT_EQ(ContextQuery::slackQuery(meeting("Weekly sync"), 30, now, none, seoul), std::nullopt);
    EXPECT_EQ(ContextQuery::slackQuery(meeting("Kim", {person("kim@example.com")}), 30, now, none, seoul), std::nullopt);
}

} // namespace ContextQueryTestCases
