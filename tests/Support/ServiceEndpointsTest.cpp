/*
 * Checks how ServiceEndpoints redirects a service's address to another root, such as a local
 * server. setRoot() fills a table that resolve() and root() then read, and the fixture empties it
 * after each test, so the tests can run in any order.
 */
#include "Support/ServiceEndpoints.h"

#include <gtest/gtest.h>

using ServiceEndpoints::Service;

namespace {

// Clears every root when a test ends: the table is process-wide.
struct ServiceEndpointsTest : ::testing::Test {
    void TearDown() override
    {
        // A service missing from this list would carry its root into the next test.
        for (Service s : {Service::googleAccounts, Service::googleAPIs, Service::slack, Service::geocoding})
            ServiceEndpoints::setRoot(s, QUrl());
    }
};

} // namespace

TEST_F(ServiceEndpointsTest, WithoutARootTheRealAddressStands)
{
    const QString real = QStringLiteral("https://www.googleapis.com/calendar/v3");
    // With no root set, the address comes back unchanged, character for character.
    EXPECT_EQ(ServiceEndpoints::resolve(Service::googleAPIs, real), real);
    EXPECT_FALSE(ServiceEndpoints::root(Service::googleAPIs).has_value());
}

TEST_F(ServiceEndpointsTest, ARootTakesSchemeHostAndPortAndPrefixesThePath)
{
    struct Case {
        const char *root;
        const char *address;
        const char *expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4100", "https://oauth2.googleapis.com/token", "http://127.0.0.1:4100/token"},
        {"http://127.0.0.1:4100/", "https://accounts.google.com/o/oauth2/v2/auth?x=1",
         "http://127.0.0.1:4100/o/oauth2/v2/auth?x=1"},
        {"http://127.0.0.1:4100/base", "https://slack.com", "http://127.0.0.1:4100/base"},
        {"http://127.0.0.1:4100", "https://user@people.googleapis.com/v1/people", "http://127.0.0.1:4100/v1/people"},
    };
    for (const Case &c : cases) {
        // Each root replaces the one before it without a clear in between. The address need not
        // belong to the service named: the path and query survive, while its host and any user
        // name are dropped. A slash ending the root is not doubled.
        ServiceEndpoints::setRoot(Service::googleAccounts, QUrl(QString::fromLatin1(c.root)));
        EXPECT_EQ(ServiceEndpoints::resolve(Service::googleAccounts, QString::fromLatin1(c.address)), QString::fromLatin1(c.expected))
            << c.root << " " << c.address;
    }
    // Only the service that was set moves.
    EXPECT_EQ(ServiceEndpoints::resolve(Service::slack, QStringLiteral("https://slack.com")), QStringLiteral("https://slack.com"));
}

TEST_F(ServiceEndpointsTest, AnUnusableRootClearsTheEntry)
{
    // A usable root goes in first, so the empty result below shows that the entry was cleared, not
    // just left unset.
    ServiceEndpoints::setRoot(Service::geocoding, QUrl(QStringLiteral("http://127.0.0.1:9")));
    ServiceEndpoints::setRoot(Service::geocoding, QUrl(QStringLiteral("not a url")));
    EXPECT_FALSE(ServiceEndpoints::root(Service::geocoding).has_value());
}
