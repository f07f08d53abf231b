/*
 * Checks how a company's domain is taken from a mail address and how its home page becomes one
 * short text about the company. companyDomain, isExternal and extractAbout are plain functions run
 * over tables of cases. The other cases go through a fixture whose fake site answers name lookups
 * and requests, while a fake clock drives the time limits. about() keeps its answer per domain and
 * falls back to the www host; several refusal and limit cases call fetch() directly. Those cases
 * look at both ends: what the caller receives and what the site was asked.
 */
#include "Services/AI/CompanySites.h"

#include "Support/Error.h"
#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeCompanySite.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using QuorvantaTest::await;
using QuorvantaTest::FakeClock;
using QuorvantaTest::FakeCompanySite;
using QuorvantaTest::spinUntil;

namespace {

// --- Domains ---

TEST(CompanySitesDomain, CompanyDomainOfAddresses)
{
    struct Case {
        const char *email;
        std::optional<QString> self;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"Jane@Acme.COM", u"me@corp.com"_s, u"acme.com"_s},
        {"odd@name@globex.io", std::nullopt, u"globex.io"_s},
        {"jane@", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"@@", std::nullopt, std::nullopt},
        {"colleague@Corp.com", u"me@corp.COM"_s, std::nullopt},
        {"friend@gmail.com", u"me@corp.com"_s, std::nullopt},
        {"someone@naver.com", std::nullopt, std::nullopt},
        {"c_188abc@resource.calendar.google.com", u"me@corp.com"_s, std::nullopt},
        {"team@group.calendar.google.com", std::nullopt, std::nullopt},
        {"admin@localhost", std::nullopt, std::nullopt},
        {"jane@acme.com", std::nullopt, u"acme.com"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompanySites::companyDomain(QString::fromUtf8(c.email), c.self), c.expected) << c.email;
}

// Without the user's address nobody is external. A personal mail address is external even though
// companyDomain gives nothing for it, so the two functions cannot stand in for each other. With
// nothing after the sign, "jane@" still counts as external, but a bare "@" on either side does
// not.
TEST(CompanySitesDomain, IsExternal)
{
    struct Case {
        const char *email;
        std::optional<QString> self;
        bool expected;
    };
    const Case cases[] = {
        {"jane@acme.com", std::nullopt, false},
        {"jane@ACME.com", u"me@acme.COM"_s, false},
        {"jane@acme.com", u"me@corp.com"_s, true},
        {"friend@gmail.com", u"me@corp.com"_s, true},
        {"jane@", u"me@corp.com"_s, true},
        {"@", u"me@corp.com"_s, false},
        {"jane@acme.com", u"me@"_s, true},
        {"jane@acme.com", u"@"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompanySites::isExternal(QString::fromUtf8(c.email), c.self), c.expected) << c.email;
}

TEST(CompanySitesDomain, PersonalMailDomainsAreLowerCaseAndTwentyTwo)
{
    // The exact number guards against an entry lost or added by accident; a deliberate change to
    // the list must update it.
    EXPECT_EQ(CompanySites::personalMailDomains().size(), 22);
    for (const QString &domain : CompanySites::personalMailDomains())
        EXPECT_EQ(domain, domain.toLower());
}

// --- Page text ---

TEST(CompanySitesExtract, TitleAndDescriptions)
{
    struct Case {
        const char *name;
        QString html;
        std::optional<QString> expected;
    };
    // Title and description are joined by a dash, and either may stand alone. The plain
    // description beats Open Graph wherever it stands, unless it is blank. Entities are decoded in
    // one pass, so "&amp;lt;" ends as "&lt;" and not as an angle bracket. A value ends only at the
    // kind of quote that opened it, which lets apostrophes and ">" through. A title that never
    // closes is ignored, but the description after it is still found.
    const Case cases[] = {
        {"title and Open Graph",
         u"<html><head><TITLE>Acme</TITLE><meta property=\"og:description\" content=\"We make anvils\"></head>"_s,
         u"Acme — We make anvils"_s},
        {"meta tag wins over Open Graph",
         u"<title>Acme</title><meta property='og:description' content='og text'>"
         "<meta name=\"description\" content=\"meta text\">"_s,
         u"Acme — meta text"_s},
        {"content before name", u"<meta content=\"Backwards\" name=\"description\"/>"_s, u"Backwards"_s},
        {"description alone", u"<meta name=\"description\" content=\" Just this \">"_s, u"Just this"_s},
        {"neither", u"<html><body><h1>Hello</h1></body></html>"_s, std::nullopt},
        {"empty title and no description", u"<title>  \n </title>"_s, std::nullopt},
        {"title with attributes", u"<title data-x=\"1\">Globex &amp; Co</title>"_s, u"Globex & Co"_s},
        {"entity decoded once", u"<title>A &amp;lt; B</title>"_s, u"A &lt; B"_s},
        {"an apostrophe inside double quotes", u"<meta name=\"description\" content=\"We're anvils\">"_s,
         u"We're anvils"_s},
        {"unquoted values and upper-case names", u"<META NAME=description CONTENT=Anvils>"_s, u"Anvils"_s},
        {"a blank description gives way to Open Graph",
         u"<meta name=\"description\" content=\"  \"><meta property=\"og:description\" content=\"og text\">"_s,
         u"og text"_s},
        {"a closing angle inside a quoted value", u"<meta name='description' content='a > b'>"_s, u"a > b"_s},
        {"a tag cut off by the end of the page", u"<title>Acme</title><meta name=\"description\" content=\"cut"_s,
         u"Acme — cut"_s},
        {"a title that never closes", u"<title>Acme<meta name=\"description\" content=\"Anvils\">"_s, u"Anvils"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompanySites::extractAbout(c.html), c.expected) << c.name;
}

TEST(CompanySitesExtract, MultiLineTitleIsFolded)
{
    // Blanks, tabs and no-break spaces shrink to one blank, and a run of line breaks shrinks to
    // one empty line at most: the four breaks in the middle become two. Both ends are trimmed.
    const QString html = u"<title>\r\n  Acme\t\u00A0 &quot;Anvils&quot;  \r\n\r\n\r\n\r\n   &amp;  Rockets \n</title>"_s;
    EXPECT_EQ(CompanySites::extractAbout(html), u"Acme \"Anvils\"\n\n& Rockets"_s);
}

TEST(CompanySitesExtract, LongTextIsCutAtThreeHundredCharacters)
{
    // 299 letters, a run of blanks folded to one, then more: the cut ends in
    // that blank, which is trimmed before the ellipsis.
    const QString title = QString(299, u'a') + u" \t "_s + QString(200, u'b');
    const auto about = CompanySites::extractAbout(u"<title>"_s + title + u"</title>"_s);
    ASSERT_TRUE(about);
    EXPECT_EQ(*about, QString(299, u'a') + u"…"_s);
    // The limit applies to the joined text, not to each part: 250 letters, 3 characters of dash
    // and blanks and 47 more letters make 300. The ellipsis comes on top of that.
    const auto joined = CompanySites::extractAbout(u"<title>"_s + QString(250, u'a') +
                                                   u"</title><meta name=\"description\" content=\""_s +
                                                   QString(250, u'b') + u"\">"_s);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, QString(250, u'a') + u" — "_s + QString(47, u'b') + u"…"_s);

    // Grapheme clusters, not UTF-16 units, are counted.
    const QString flags = QString(u"🇰🇷"_s).repeated(310);
    const auto cut = CompanySites::extractAbout(u"<title>"_s + flags + u"</title>"_s);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, QString(u"🇰🇷"_s).repeated(300) + u"…"_s);
}

// --- Home pages ---

const QByteArray acmePage = "<html><head><title>Acme</title>"
                            "<meta name=\"description\" content=\"Anvils for everyone\"></head></html>";

// GoogleTest builds a new fixture for each test, so pages, recorded requests and the clock start
// fresh.
class CompanySitesFetch : public ::testing::Test {
protected:
    FakeCompanySite site;
    // Shared with the page reader made in sites(), so that a test can move the time that reader
    // sees.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    // Each test holds the result in a local variable, which is destroyed before the fixture's
    // site. With allowFake false the allowance is empty, and the fake site's address is treated
    // like any other local one.
    std::unique_ptr<CompanySites> sites(bool allowFake = true)
    {
        return std::make_unique<CompanySites>(site.homePages(clock), allowFake ? FakeCompanySite::testingAllowance()
                                                                               : CompanySites::TestingAllowance{});
    }
};

TEST_F(CompanySitesFetch, ReadsTheHomePageOfTheDomain)
{
    site.page(u"acme.com"_s, acmePage);
    auto companies = sites();
    EXPECT_EQ(await(companies->about(u"acme.com"_s)), u"Acme — Anvils for everyone"_s);

    // A usable first answer ends the search, so there is a single request for the bare domain.
    const auto requests = site.requests(u"acme.com"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, u"GET"_s);
    EXPECT_EQ(requests[0].path, u"/"_s);
    EXPECT_EQ(requests[0].header(u"accept"_s), u"text/html"_s);
    EXPECT_TRUE(requests[0].header(u"user-agent"_s).startsWith(u"Quorvanta/"_s));
    // The Host header carries the domain, not the numeric address the connection goes to.
    EXPECT_EQ(requests[0].header(u"host"_s), u"acme.com:%1"_s.arg(site.port()));
}

TEST_F(CompanySitesFetch, AskersOfOneDomainShareOneLookup)
{
    site.page(u"acme.com"_s, acmePage);
    auto companies = sites();
    // Both calls are made before either is awaited, so the second meets a lookup that has not been
    // collected yet. The later call comes after an hour on the clock. The single request counted
    // at the end covers both the sharing and the kept answer.
    auto first = companies->about(u"acme.com"_s);
    auto second = companies->about(u"acme.com"_s);
    EXPECT_EQ(await(std::move(first)), u"Acme — Anvils for everyone"_s);
    EXPECT_EQ(await(std::move(second)), u"Acme — Anvils for everyone"_s);
    clock->advance(std::chrono::hours(1));
    EXPECT_EQ(await(companies->about(u"acme.com"_s)), u"Acme — Anvils for everyone"_s);
    EXPECT_EQ(site.count(u"acme.com"_s), 1);
}

TEST_F(CompanySitesFetch, CancelledWaiterLeavesTheLookupToOthers)
{
    site.page(u"acme.com"_s, acmePage);
    auto companies = sites();
    // The token belongs to the first caller only. Cancelling it ends that caller's wait with an
    // error, while the lookup goes on for the second.
    Async::CancelToken impatient;
    auto first = companies->about(u"acme.com"_s, impatient);
    auto second = companies->about(u"acme.com"_s);
    impatient.cancel();
    EXPECT_THROW(await(std::move(first)), CancellationError);
    EXPECT_EQ(await(std::move(second)), u"Acme — Anvils for everyone"_s);
}

TEST_F(CompanySitesFetch, FallsBackToTheWwwHost)
{
    // The error page has a title of its own, which must not be taken for the company's; the status
    // sends the search on to the www host.
    site.on(u"acme.com"_s, FakeCompanySite::Response{404, "<title>Missing</title>", "text/html"});
    site.page(u"www.acme.com"_s, acmePage);
    site.page(u"www.globex.com"_s, "<title>Globex</title>");
    auto companies = sites();
    EXPECT_EQ(await(companies->about(u"acme.com"_s)), u"Acme — Anvils for everyone"_s);
    // globex.com does not resolve at all.
    EXPECT_EQ(await(companies->about(u"globex.com"_s)), u"Globex"_s);
}

TEST_F(CompanySitesFetch, AnswersThatAreNotHtmlPagesGiveNothingAndStayNothing)
{
    site.on(u"acme.com"_s, FakeCompanySite::Response::json(R"({"title":"x"})"));
    // The www host is tried after the JSON answer and fails as well, since a title inside a body
    // labelled as an image does not count.
    site.on(u"www.acme.com"_s, FakeCompanySite::Response{200, "<title>Image</title>", "image/png"});
    site.page(u"globex.com"_s, "<html><body>Nothing to say</body></html>");
    site.on(u"initech.com"_s, FakeCompanySite::Response{200, "<title>Upper</title>", "TEXT/HTML"});
    auto companies = sites();
    EXPECT_EQ(await(companies->about(u"acme.com"_s)), std::nullopt);
    EXPECT_EQ(await(companies->about(u"globex.com"_s)), std::nullopt);
    EXPECT_EQ(await(companies->about(u"initech.com"_s)), std::nullopt);
    // Asked a second time, the domain costs no further request: "nothing found" is kept just like
    // a text.
    EXPECT_EQ(await(companies->about(u"globex.com"_s)), std::nullopt);
    EXPECT_EQ(site.count(u"globex.com"_s), 1);
}

TEST_F(CompanySitesFetch, InvalidUtf8IsReplaced)
{
    // The declared charset is not followed. The bytes are read as UTF-8, where \xe9 before a blank
    // is invalid and becomes the replacement character; the stray bytes ahead of the title have no
    // effect on it.
    site.on(u"acme.com"_s, FakeCompanySite::Response{200, "\xff\xfe<title>Caf\xe9 Acme</title>", "text/html; charset=latin1"});
    auto companies = sites();
    EXPECT_EQ(await(companies->about(u"acme.com"_s)), u"Caf\uFFFD Acme"_s);
}

TEST_F(CompanySitesFetch, FollowsARedirectOnTheSameSite)
{
    // The target is a bare path, so it has to be resolved against the page that sent it.
    site.redirect(u"acme.com"_s, u"/en/"_s, 301);
    site.page(u"acme.com"_s, acmePage, u"/en/"_s);
    auto companies = sites();
    EXPECT_EQ(await(companies->about(u"acme.com"_s)), u"Acme — Anvils for everyone"_s);
}

// --- Refusals: nothing is read from the user's own machine or network ---

TEST_F(CompanySitesFetch, LoopbackIsRefusedUnlessATestAllowsIt)
{
    site.page(u"acme.com"_s, acmePage);
    site.page(u"www.acme.com"_s, acmePage);
    // Both hosts have a good page, so an empty answer can only come from the refusal.
    auto companies = sites(false);
    EXPECT_EQ(await(companies->about(u"acme.com"_s)), std::nullopt);
    EXPECT_TRUE(site.http().requests().isEmpty());
    // The names are looked up even so, because this refusal depends on the address they resolve
    // to. It comes before any connection, and the www host is then put through the same check.
    EXPECT_EQ(site.lookups(), (QStringList{u"acme.com"_s, u"www.acme.com"_s}));
}

TEST_F(CompanySitesFetch, NamesThatAreNotPublicAreNeverLookedUp)
{
    auto companies = sites();
    // These are turned down by their form alone: numeric addresses, names without a dot, suffixes
    // used inside private networks and malformed names. 2130706433 is 127 × 2^24 + 1 and 0x7f.1 is
    // a short hexadecimal form, both of them other spellings of 127.0.0.1.
    for (const QString &domain : {u"10.0.0.1"_s, u"127.0.0.1"_s, u"2130706433"_s, u"0x7f.1"_s, u"intranet"_s,
                                 u"intranet.corp.internal"_s, u"printer.local"_s, u"nas.lan"_s, u"router.home.arpa"_s,
                                 u"wiki.corp"_s, u"[::1]"_s, u"a b.com"_s}) {
        // A page is set up for each name, so the result cannot be empty merely because there was
        // nothing to find.
        site.page(domain, acmePage);
        EXPECT_EQ(await(companies->fetch(domain)), std::nullopt) << domain.toStdString();
    }
    // Not even a lookup may happen, since a query would already carry the name to a resolver.
    EXPECT_TRUE(site.lookups().isEmpty()) << site.lookups().join(u' ').toStdString();
    EXPECT_TRUE(site.http().requests().isEmpty());
}

TEST_F(CompanySitesFetch, NamesThatResolveToAnyNonPublicAddressAreRefused)
{
    auto companies = sites();
    const QList<QList<QHostAddress>> tables = {
        {QHostAddress(u"10.1.2.3"_s)},
        {QHostAddress(u"192.168.1.20"_s)},
        {QHostAddress(u"169.254.169.254"_s)},
        {FakeCompanySite::address(), QHostAddress(u"172.16.0.9"_s)},
        {QHostAddress(u"::ffff:10.0.0.1"_s)},
        {QHostAddress(u"fd00::1"_s)},
        {QHostAddress(u"fe80::1"_s)},
        {QHostAddress(u"::1"_s)},
    };
    for (const auto &addresses : tables) {
        site.page(u"acme.com"_s, acmePage);
        // Set after the page, because setting up a page also makes its name resolve.
        site.setAddresses(u"acme.com"_s, addresses);
        // The www host gets the same addresses, so the fallback is refused too rather than merely
        // failing to resolve.
        site.setAddresses(u"www.acme.com"_s, addresses);
        EXPECT_EQ(await(companies->fetch(u"acme.com"_s)), std::nullopt) << addresses.first().toString().toStdString();
    }
    EXPECT_TRUE(site.http().requests().isEmpty());
}

TEST_F(CompanySitesFetch, RedirectsAwayFromPublicHttpsAreRefused)
{
    auto companies = sites();
    // This page gives the targets on acme.com something to find, so a redirect wrongly followed
    // would show up as text and as a request.
    site.page(u"acme.com"_s, acmePage, u"/about"_s);
    site.page(u"public.com"_s, acmePage);
    // A public address reached over plain http: refused before any connection.
    site.setAddresses(u"public.com"_s, {QHostAddress(u"93.184.216.34"_s)});
    site.setAddresses(u"private.com"_s, {QHostAddress(u"10.9.8.7"_s)});
    // Each target breaks a different rule: a loopback address or local name, a scheme other than
    // HTTP, plain http to a public address, https to a private one, or a user name and password in
    // the address.
    const QStringList targets{
        u"http://127.0.0.1:%1/about"_s.arg(site.port()),
        u"http://localhost:%1/about"_s.arg(site.port()),
        u"http://intranet.corp.internal:%1/about"_s.arg(site.port()),
        u"ftp://acme.com/about"_s,
        u"file:///etc/passwd"_s,
        u"http://public.com/"_s,
        u"https://private.com/"_s,
        u"http://user:pw@acme.com:%1/about"_s.arg(site.port()),
    };
    for (const QString &target : targets) {
        site.redirect(u"globex.com"_s, target);
        EXPECT_EQ(await(companies->fetch(u"globex.com"_s)), std::nullopt) << target.toStdString();
    }
    // globex.com is left out of these checks: it has to be asked, or its redirect could not be
    // read.
    EXPECT_TRUE(site.requests(u"acme.com"_s).isEmpty());
    EXPECT_TRUE(site.requests(u"public.com"_s).isEmpty());
}

TEST_F(CompanySitesFetch, RedirectLoopsEnd)
{
    site.redirect(u"acme.com"_s, u"/a"_s);
    site.redirect(u"acme.com"_s, u"/"_s, 302, u"/a"_s);
    auto companies = sites();
    EXPECT_EQ(await(companies->fetch(u"acme.com"_s)), std::nullopt);
    // The first request plus the permitted redirects. The two pages point at each other, so only
    // this limit ends the chase; the www host has no page and adds nothing to the count.
    EXPECT_EQ(site.count(u"acme.com"_s), CompanySites::maxRedirects + 1);
}

// --- Bounded cost ---

TEST_F(CompanySitesFetch, ReadsAtMostTheByteCap)
{
    auto companies = sites();
    // A title that ends past the cap is not seen.
    site.page(u"acme.com"_s, QByteArray(CompanySites::maxPageBytes - 10, ' ') + "<title>Late</title>");
    EXPECT_EQ(await(companies->fetch(u"acme.com"_s)), std::nullopt);
    // A page that never ends is read up to the cap, then left.
    site.stream(u"globex.com"_s, "<html><title>Globex</title>", 0);
    // Reaching the cap is not a failure: what has been read by then is still searched, and the
    // title came at the very start.
    EXPECT_EQ(await(companies->fetch(u"globex.com"_s)), u"Globex"_s);
}

TEST_F(CompanySitesFetch, APageThatNeverAnswersCostsTheTimeLimitPerHost)
{
    site.hang(u"acme.com"_s);
    // This host does send something but never finishes, so the limit has to cover the whole page
    // and not just the wait for a first byte.
    site.stream(u"www.acme.com"_s, "<html>", 0, 16, 20);
    auto companies = sites();
    // The outer optional tells whether the lookup has ended and the inner one is its answer, which
    // keeps "not yet" apart from "nothing found".
    std::optional<std::optional<QString>> result;
    // Started without waiting, because the test itself must move the clock while the lookup is
    // under way.
    Async::start<std::optional<QString>>(companies->about(u"acme.com"_s),
                                         [&](Async::Result<std::optional<QString>> r) { result = r.get(); });

    // The clock may move only once the request has arrived and its timer is waiting; time advanced
    // earlier would not count towards the limit, and the lookup would hang.
    ASSERT_TRUE(spinUntil([&] { return site.count(u"acme.com"_s) == 1 && clock->pendingSleeps() == 1; }));
    clock->advance(CompanySites::requestTimeout - std::chrono::seconds(1));
    EXPECT_EQ(site.count(u"www.acme.com"_s), 0);
    clock->advance(std::chrono::seconds(1));
    // The second host gets a full limit of its own, so a domain can cost two timeouts. A single
    // pending sleep shows that the first host's timer is gone.
    ASSERT_TRUE(spinUntil([&] { return site.count(u"www.acme.com"_s) == 1 && clock->pendingSleeps() == 1; }));
    EXPECT_FALSE(result);
    clock->advance(CompanySites::requestTimeout);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
}

} // namespace
