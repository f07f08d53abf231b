/*
 * Runs a table of URLs through MailOpener::isMailAddress and checks which ones count as mail
 * addresses; a mismatch prints its URL.
 */
#include "Platform/MailOpener.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

TEST(MailOpener, OpensOnlyMailAddresses)
{
    struct Case {
        const char *url;
        bool opens;
    };
    // The refused mailto rows have no address, only a query, a // authority or a fragment.
    const std::vector<Case> cases = {
        {"mailto:feedback@example.com?subject=Hi&body=x", true},
        {"MAILTO:feedback@example.com", true},
        {"mailto:", false},
        {"mailto:?body=x", false},
        {"mailto://evil.example/x@y", false},
        {"mailto:a@b.c#x", false},
        {"https://example.com/@x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)//@x", false},
        {"x-scheme-handler:a@b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailOpener::isMailAddress(QUrl(QString::fromLatin1(c.url))), c.opens) << c.url;
}
