/*
 * Checks which hosts count as public. Names are judged by their form and ending, addresses by
 * their range, and neither check needs a network lookup here. The name check takes its input as it
 * stands, so a name goes through normalizedName first, which returns nothing for input that can't
 * be a host name.
 */
#include "Services/AI/PublicHost.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(PublicHost, Names)
{
    struct Case {
        QString host;
        bool allowed;
    };
    // A name needs at least two labels and must not be an address in disguise: many resolvers read
    // both 127.1 and 0x7f000001 as 127.0.0.1. Endings are matched at the last labels, so
    // db.internal and intranet.corp.internal both fail.
    const Case cases[] = {
        {u"acme.com"_s, true},
        {u"www.acme.co.kr"_s, true},
        {u"xn--9n2bp8q.com"_s, true},
        {u"acme"_s, false},
        {u"10.0.0.1"_s, false},
        {u"127.1"_s, false},
        {u"0x7f000001"_s, false},
        {u"1.2.3.4.5"_s, false},
        {u"::1"_s, false},
        {u"printer.local"_s, false},
        {u"db.internal"_s, false},
        {u"intranet.corp.internal"_s, false},
        {u"nas.lan"_s, false},
        {u"router.home.arpa"_s, false},
        {u"1.0.0.10.in-addr.arpa"_s, false},
        {u"wiki.corp"_s, false},
        {u"box.home"_s, false},
        {u"host.localdomain"_s, false},
        {u"app.localhost"_s, false},
        {u"site.test"_s, false},
        {u"abc.onion"_s, false},
        {u"Acme.com"_s, false}, // not normalized
        {u""_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PublicHost::isAllowedName(c.host), c.allowed) << c.host.toStdString();
}

TEST(PublicHost, NormalizedNames)
{
    // Lower-cases the name, removes the final root dot and turns international labels into their
    // ASCII form. An empty label, a slash or a lone dot gives no name at all.
    EXPECT_EQ(PublicHost::normalizedName(u"ACME.com."_s), u"acme.com"_s);
    EXPECT_EQ(PublicHost::normalizedName(u"bücher.de"_s), u"xn--bcher-kva.de"_s);
    EXPECT_EQ(PublicHost::normalizedName(u"a..com"_s), std::nullopt);
    EXPECT_EQ(PublicHost::normalizedName(u"a/b.com"_s), std::nullopt);
    EXPECT_EQ(PublicHost::normalizedName(u"."_s), std::nullopt);
}

TEST(PublicHost, Addresses)
{
    struct Case {
        const char *address;
        bool isPublic;
    };
    const Case cases[] = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"2606:4700::1111", true},
        {"0.0.0.0", false},
        {"10.20.30.40", false},
        {"100.64.1.1", false},
        {"127.0.0.1", false},
        {"127.200.0.1", false},
        {"169.254.169.254", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.0.2.10", false},
        {"192.168.0.1", false},
        {"198.18.0.1", false},
        {"224.0.0.251", false},
        {"255.255.255.255", false},
        {"::", false},
        {"::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:93.184.216.34", true},
        {"64:ff9b::a00:1", false},
        {"64:ff9b:1::a00:1", false},
        {"64:ff9b:1::7f00:1", false},
        {"64:ff9b:1::5db8:d822", true},
        {"::ffff:0:a00:1", false},
        {"::ffff:0:a9fe:a9fe", false},
        {"::ffff:0:5db8:d822", true},
        {"3fff::1", false},
        {"3fff:fff::1", false},
        {"5f00::1", false},
        {"2002:c0a8:101::1", false},
        {"2002:5db8:d822::1", true},
        {"fc00::1", false},
        {"fd12:3456::1", false},
        {"fe80::1", false},
        {"fec0::1", false},
        {"ff02::1", false},
        {"2001:db8::1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PublicHost::isPublic(QHostAddress(QString::fromLatin1(c.address))), c.isPublic) << c.address;
    // A default-constructed address is null and not public. Text that doesn't parse gives the same
    // null address.
    EXPECT_FALSE(PublicHost::isPublic(QHostAddress()));
}

} // namespace
