/*
 * Checks how links are tied to one Google account. Web links get an authuser query item if their
 * host is a known account host, and otherwise come back unchanged. Gmail thread links are built
 * from scratch, with the account in the path. In both cases the account is trimmed first, and a
 * blank one counts as none.
 */
#include "Models/GoogleAccountLinks.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GoogleAccountLinks, AddsTheAccountSelectorOnAccountHostsOnly)
{
    const QString account = QStringLiteral("jane@example.com");
    struct Case {
        const char *link;
        std::optional<QString> account;
        const char *expected;
    };
    // Hosts must match as a whole, so neither a subdomain of a listed host nor bare google.com
    // qualifies; letter case is no obstacle because QUrl lowercases hosts. The new item goes last
    // in the query but before the fragment.
    const std::vector<Case> cases = {
        {"https://meet.google.com/abc-defg-hij", account, "https://meet.google.com/abc-defg-hij?authuser=jane@example.com"},
        {"https://docs.google.com/document/d/1?usp=sharing#heading=h.1", QStringLiteral("  jane@example.com\n"),
         "https://docs.google.com/document/d/1?usp=sharing&authuser=jane@example.com#heading=h.1"},
        // Both existing selectors go; the other items keep their order and encoding.
        {"https://calendar.google.com/calendar/event?authuser=1&eid=x%2By&authuser=2&ctz=Asia/Seoul", account,
         "https://calendar.google.com/calendar/event?eid=x%2By&ctz=Asia/Seoul&authuser=jane@example.com"},
        // Another letter case is another item.
        {"https://www.google.com/search?AuthUser=3", account, "https://www.google.com/search?AuthUser=3&authuser=jane@example.com"},
        {"https://CALENDAR.Google.com/calendar/r", account, "https://calendar.google.com/calendar/r?authuser=jane@example.com"},
        {"https://sub.meet.google.com/abc", account, "https://sub.meet.google.com/abc"},
        {"https://google.com/", account, "https://google.com/"},
        {"https://zoom.us/j/123", account, "https://zoom.us/j/123"},
        {"mailto:jane@example.com", account, "mailto:jane@example.com"},
        {"https://meet.google.com/abc", std::nullopt, "https://meet.google.com/abc"},
        {"https://meet.google.com/abc", QStringLiteral(" \t\n"), "https://meet.google.com/abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        // Fully encoded output keeps escapes such as %2B visible, so a change to the other query
        // items would show.
        EXPECT_EQ(GoogleAccountLinks::url(QUrl(c.link), c.account).toString(QUrl::FullyEncoded), c.expected);
    }
}

TEST(GoogleAccountLinks, GmailThreadLinks)
{
    struct Case {
        QString thread;
        std::optional<QString> account;
        std::optional<QString> expected;
    };
    // In the path the account is percent-encoded as UTF-8, with the space as %20 and the @ left
    // alone. Without an account the path uses 0 instead.
    const std::vector<Case> cases = {
        {"18c2f0a9b1d", QStringLiteral(" jane@example.com "), "https://mail.google.com/mail/u/jane@example.com/#all/18c2f0a9b1d"},
        {"18c2f0a9b1d", QStringLiteral("김 민지@example.com"),
         "https://mail.google.com/mail/u/%EA%B9%80%20%EB%AF%BC%EC%A7%80@example.com/#all/18c2f0a9b1d"},
        {"18c2f0a9b1d", std::nullopt, "https://mail.google.com/mail/u/0/#all/18c2f0a9b1d"},
        {"18c2f0a9b1d", QStringLiteral("  "), "https://mail.google.com/mail/u/0/#all/18c2f0a9b1d"},
        // The thread id goes in unescaped: one that is no valid link text gives no link.
        {"bad id", QStringLiteral("jane@example.com"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.thread.toStdString());
        const auto link = GoogleAccountLinks::gmailThread(c.thread, c.account);
        // Matching presence is what allows the expected text to be dereferenced below.
        ASSERT_EQ(link.has_value(), c.expected.has_value());
        if (link) {
            EXPECT_EQ(link->toString(QUrl::FullyEncoded), *c.expected);
            // Gmail's location is in the fragment, so the thread id must come back from there
            // unchanged.
            EXPECT_EQ(link->fragment(), "all/" + c.thread);
        }
    }
}
