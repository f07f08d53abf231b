/*
 * Checks how GmailService turns Gmail answers into excerpts, sender lists, contact history and
 * signature tails, and which requests it sends for them. Tests that need a server build a Gmail
 * fixture, load message lists keyed by the exact query string, call the service through await and
 * then compare both the result and the requests recorded by the fake server. Cleaning and cutting
 * are tested without a server, by passing hand-built messages to the static functions. The
 * service's caches are static and so outlive a single service object, which is why the fixture
 * empties them before each use.
 */
#include "Services/Google/GmailService.h"

#include "Auth/AuthError.h"
#include "Services/Google/GoogleAPIError.h"
#include "Support/URLError.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/GoogleTestClients.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Support/TextCut.h"

#include <gtest/gtest.h>

using QuorvantaTest::await;
using QuorvantaTest::FakeGoogleServer;
using QuorvantaTest::FakeHttpServer;
using QuorvantaTest::spinUntil;

namespace {

// Every service here gets this address from its last constructor argument, so no cache miss in
// these tests can come from a change of account.
const QString me = QStringLiteral("me@quorvanta.test");

// Member order matters: the service is built from the server's address, the token provider and the
// clock, so it must stay below them. It is then also destroyed first, while they still exist.
struct Gmail {
    FakeGoogleServer google;
    QuorvantaTest::TokenScript tokens;
    std::shared_ptr<QuorvantaTest::RecordingClock> clock = std::make_shared<QuorvantaTest::RecordingClock>();
    // The clock is shared with the API client, so a test can move the time by which cached entries
    // expire.
    GmailService service{google.gmailBase(), GoogleAPI::Client(tokens.provider(), clock), [] { return std::optional(me); }};

    Gmail()
    {
        // Several tests ask for the same person and window. Without this, an entry left by an
        // earlier test would be answered from memory and the request counts would be wrong.
        GmailService::clearCaches();
        google.loadGmailFixtures();
    }
    int lists() const { return google.count("/gmail/v1/users/me/messages") - messageReads(); }
    // The trailing slash leaves out list requests, whose path ends at "messages". A read that
    // fails still counts, because the request was made.
    int messageReads() const { return google.count("/gmail/v1/users/me/messages/"); }
};

// Builds a mail whose payload is itself the text part, with no child parts and no headers. Sender
// and subject therefore take their fallbacks unless a test adds headers.
GmailMessage messageWithPlainBody(const QString &text, const QString &snippet = {})
{
    GmailPart part;
    part.mimeType = "text/plain";
    // Gmail sends body data in the URL-safe base64 alphabet, so the text becomes UTF-8 bytes first
    // and is then encoded that way.
    part.body = GmailPart::Body{QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding))};
    GmailMessage message;
    message.id = "synthetic";
    message.snippet = snippet;
    message.payload = part;
    return message;
}

// Must equal the service's query character for character, because the fake server finds a list by
// its query. The braces are Gmail's "any of these" group. An empty topic leaves two blanks before
// newer_than, and the address keeps the case it was given in.
QString historyQuery(const QString &email, const QString &topic, int days)
{
    return "{from:" + email + " to:" + email + " cc:" + email + "} " + topic + " newer_than:" + QString::number(days) +
           "d -filename:ics";
}

} // namespace

TEST(GmailService, ExcerptsOfFixtureMails)
{
    Gmail g;
    // The results are checked by index below, so this order is also the order the excerpts must
    // come back in.
    g.google.setMessageList("q1", {"m-ko-euckr", "m-html-reply", "m-attachment-only", "m-win1252"});
    const auto snippets = await(g.service.search({"q1"}, 10, 10));
    ASSERT_EQ(snippets.size(), 4u);

    EXPECT_EQ(snippets[0].id, "m-ko-euckr");
    EXPECT_EQ(snippets[0].threadID, "t-m-ko-euckr");
    EXPECT_EQ(snippets[0].from, "김민준 <minjun@partner.test>");
    EXPECT_TRUE(snippets[0].body.startsWith("안녕하세요, 다음 주 분기 계획 회의 자료를 공유드립니다.\n"));
    EXPECT_TRUE(snippets[0].body.contains("\n검토 부탁드립니다.\n"));
    EXPECT_TRUE(snippets[0].body.endsWith("\n김민준 드림"));
    // The last three digits are milliseconds; a date cut to whole seconds would not be equal.
    EXPECT_EQ(snippets[0].date, QDateTime::fromMSecsSinceEpoch(1772409600123, Qt::UTC));

    // HTML only: plain text of the HTML, without the quoted reply.
    EXPECT_TRUE(snippets[1].body.startsWith("Sounds good, see you Thursday & bring the deck.")) << snippets[1].body.toStdString();
    EXPECT_FALSE(snippets[1].body.contains("Can we meet")) << snippets[1].body.toStdString();

    // Only attachments: the entity-decoded snippet; no subject header.
    EXPECT_EQ(snippets[2].body, "See the deck <attached>");
    EXPECT_EQ(snippets[2].subject, "(no subject)");

    EXPECT_EQ(snippets[3].subject, "Budget");
    // Windows-1252 has the euro sign, the long dash and curly quotes in a byte range that Latin-1
    // reads as control characters, so decoding with the wrong one of the two would not give this
    // text.
    EXPECT_EQ(snippets[3].body, "The budget is \u20ac12,000 \u2014 \u201cfinal\u201d numbers attached.");

    // An excerpt needs the body, so search must ask for the full format, while recent gets by with
    // metadata.
    for (const auto &request : g.google.requests("/gmail/v1/users/me/messages/"))
        EXPECT_EQ(request.query, "format=full");
}

// Only the start of a huge mail is cleaned: the excerpt is the one a short
// mail with the same start gives, and what lies past the bound never shows.
TEST(GmailService, HugeBodiesAreCutBeforeCleaning)
{
    const QString start = QStringLiteral("Hello team,\r\n\r\nThe plan for Tuesday.\r\n");
    // Each line is 75 characters plus the line break, 77 units in all. The huge mail thus has over
    // 15 million units and the modest one about 7,700, and both run well past the 1,200 characters
    // an excerpt keeps.
    const QString line = QStringLiteral("word ").repeated(15) + QStringLiteral("\r\n");
    const QString huge = start + line.repeated(200000) + QStringLiteral("> quoted tail\r\n");
    const QString modest = start + line.repeated(100);
    EXPECT_EQ(GmailService::snippet(messageWithPlainBody(huge)).body, GmailService::snippet(messageWithPlainBody(modest)).body);

    GmailPart html;
    html.mimeType = "text/html";
    // 200,000 blocks of 20 characters make 4 million characters of markup.
    const QString page = QStringLiteral("<p>Hello <b>team</b></p>") + QStringLiteral("<div>more text</div>").repeated(200000);
    html.body = GmailPart::Body{QString::fromLatin1(page.toUtf8().toBase64(QByteArray::Base64UrlEncoding))};
    GmailMessage htmlMail = messageWithPlainBody("x");
    // Replaces the plain part altogether, so the excerpt can only come from the HTML.
    htmlMail.payload = html;
    const QString excerpt = GmailService::snippet(htmlMail).body;
    EXPECT_TRUE(excerpt.startsWith(QStringLiteral("Hello team"))) << excerpt.left(40).toStdString();
    // The ellipsis marks that text was cut off.
    EXPECT_TRUE(excerpt.endsWith(QChar(0x2026)));

    // A surrogate pair at the bound is never split.
    EXPECT_EQ(TextCut::leadingUnits(QStringLiteral("ab\U0001F600"), 3), QStringLiteral("ab"));
    // The emoji takes two units, so the text is four units long and fits whole. With a bound of
    // three only half the pair would fit, and the cut falls back to "ab".
    EXPECT_EQ(TextCut::leadingUnits(QStringLiteral("ab\U0001F600"), 4), QStringLiteral("ab\U0001F600"));
}

// The latest mail's tail is read from the start of the body, like the
// excerpt: a reply above a huge quoted history gives its own signature.
TEST(GmailService, BodyTailOfAHugeMail)
{
    const QString reply = QStringLiteral("Thanks, see you then.\r\n\r\nDana Kim\r\nHead of Partnerships, Partner Inc.\r\n");
    // The "wrote:" line is the reply header that ends the newest text. The quoted lines below it
    // add 340,000 units that must not reach the tail.
    const QString history = QStringLiteral("On Mon, Mar 2, 2026 at 9:00 AM Me <me@quorvanta.test> wrote:\r\n") +
                            QStringLiteral("> earlier words\r\n").repeated(20000);
    const QString earlier = QStringLiteral("Hello,\r\nShort note.\r\nMore.\r\n");
    // Equal results show that neither the header line nor the quoted history has any influence on
    // the tail.
    EXPECT_EQ(GmailService::bodyTail(messageWithPlainBody(earlier + reply + history)),
              GmailService::bodyTail(messageWithPlainBody(earlier + reply)));
    EXPECT_TRUE(GmailService::bodyTail(messageWithPlainBody(earlier + reply))->endsWith(QStringLiteral("Partner Inc.")));

    // Without any reply header: at most the signature's length, from the body's start.
    const auto tail = GmailService::bodyTail(messageWithPlainBody(QStringLiteral("line\r\n").repeated(100000)));
    // Has to stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(tail);
    EXPECT_LE(TextCut::characterCount(*tail), GmailService::signatureLength);
    // A body of blanks gives no tail at all, not an empty string, so callers need only test for
    // absence.
    EXPECT_EQ(GmailService::bodyTail(messageWithPlainBody(QStringLiteral(" \r\n "))), std::nullopt);
}

TEST(GmailService, BodyCleaningAndCut)
{
    // Four line breaks shrink to two, which leaves one blank line, and the run of blanks around
    // the no-break space becomes a single blank.
    EXPECT_EQ(GmailService::snippet(messageWithPlainBody("a\r\n\r\n\r\n\r\nb  \u00A0 c")).body, "a\n\nb c");
    // A blank plain body falls back to the snippet, not to another part.
    EXPECT_EQ(GmailService::snippet(messageWithPlainBody(" \r\n ", "Tom &amp; Jerry")).body, "Tom & Jerry");

    // 1,199 letters, a blank and 300 more letters: the first 1,200 characters end in the blank. It
    // is dropped before the ellipsis is added, so the result has 1,199 letters and the mark.
    const QString spaced = QString(1199, 'x') + ' ' + QString(300, 'y');
    EXPECT_EQ(GmailService::snippet(messageWithPlainBody(spaced)).body, QString(1199, 'x') + QChar(0x2026));
    // Exactly at the limit nothing is cut and no ellipsis appears.
    const QString exact(1200, 'z');
    EXPECT_EQ(GmailService::snippet(messageWithPlainBody(exact)).body, exact);
    // Characters, not UTF-16 units: 1,200 emoji stay whole.
    const QString emoji = QString("\U0001F600").repeated(1200);
    // The text is 2,400 UTF-16 units long, so a limit counted in units would keep only half of it.
    EXPECT_EQ(GmailService::snippet(messageWithPlainBody(emoji)).body, emoji);

    GmailMessage twoFroms = messageWithPlainBody("x");
    // Header names match in any case, the first of two equal headers wins, and the value is
    // trimmed.
    twoFroms.payload->headers = std::vector<GmailHeader>{{"from", "First <a@x.test>"}, {"From", "Second <b@x.test>"},
                                                         {"SUBJECT", "  Hi  "}};
    const auto meta = GmailService::meta(twoFroms);
    EXPECT_EQ(meta.from, "First <a@x.test>");
    EXPECT_EQ(meta.subject, "Hi");
    EXPECT_EQ(GmailService::meta(messageWithPlainBody("x")).from, "");
    // The two functions treat a missing sender differently: meta leaves it empty, while snippet
    // puts in a text fit for display.
    EXPECT_EQ(GmailService::snippet(messageWithPlainBody("x")).from, "Unknown sender");
}

TEST(GmailService, SearchMergesQueriesAndSkipsFailures)
{
    Gmail g;
    // The two lists hold seven ids, six of them distinct, and one cannot be read. The call asks
    // for up to five ids per query and four mails overall.
    g.google.setMessageList("first", {"m-ja-sjis", "m-zh-gbk", "m-missing"});
    g.google.setMessageList("second", {"m-zh-gbk", "m-zh-big5", "m-fr-latin1", "m-ja-iso2022"});
    const auto found = await(g.service.search({"first", "second"}, 5, 4));
    std::vector<QString> ids;
    for (const auto &s : found)
        ids.push_back(s.id);
    // A read once at its first sighting; the cut at 4 keeps m-missing, whose read fails and leaves no gap.
    EXPECT_EQ(ids, (std::vector<QString>{"m-ja-sjis", "m-zh-gbk", "m-zh-big5"}));
    // Four reads for three results: the failed one is counted, the duplicate is not read again,
    // and no further id is fetched to make up for the failure.
    EXPECT_EQ(g.messageReads(), 4);
    // The path also matches the reads of single messages, hence the test on its ending. maxResults
    // carries the limit per query, not the overall one.
    for (const auto &request : g.google.requests("/gmail/v1/users/me/messages")) {
        if (request.path.endsWith("/messages"))
            EXPECT_EQ(request.param("maxResults"), "5");
    }

    // Having no queries is an empty result and must not be mistaken for "all queries failed",
    // which throws.
    EXPECT_TRUE(await(g.service.search({}, 5, 4)).empty());
    EXPECT_TRUE(await(g.service.search({"first"}, 5, 0)).empty());
}

TEST(GmailService, FailedQueriesAreLoggedAndOnlyAllFailedThrows)
{
    Gmail g;
    QuorvantaTest::CapturedLog log;
    g.google.setMessageList("good", {"m-ja-sjis"});
    // One planted fault is enough because a 400 is not tried again; a second try would succeed and
    // leave no warning to count.
    g.google.failNext("/gmail/v1/users/me/messages", 1, 400, "Invalid query");
    const auto one = await(g.service.search({"bad", "good"}, 5, 5));
    // Requests run in parallel, so which query met the fault is not fixed: one failed, one gave its mail or none.
    EXPECT_LE(one.size(), 1u);
    // Reads the log anew at each call, so it reflects what has been logged up to that point, and
    // leaves out other events.
    auto warnings = [&] {
        std::vector<Log::Entry> out;
        for (const auto &e : log.flushed())
            if (e.event == "search.failed")
                out.push_back(e);
        return out;
    };
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0].level, Log::Level::warning);
    EXPECT_EQ(warnings()[0].fields->value("http.status"), "400");

    // Drops the first search's warning so that the count of two below belongs to the second search
    // alone.
    log.clear();
    // One fault for each of the two queries, so none succeeds and the search has to throw.
    g.google.failNext("/gmail/v1/users/me/messages", 2, 400, "Invalid query one");
    try {
        await(g.service.search({"bad1", "bad2"}, 5, 5));
        ADD_FAILURE() << "no error";
    } catch (const GoogleAPIError &error) {
        EXPECT_EQ(error.status(), 400);
    }
    EXPECT_EQ(warnings().size(), 2u);
    // Both queries contain "bad" and the server's error text does not, so this catches a search
    // query being written into the log message.
    for (const auto &entry : warnings())
        EXPECT_FALSE(entry.msg.value_or("").contains("bad"));
}

namespace {

// The token of the first list request fails offline, the second's as signed out.
QCoro::Task<QString> failingToken(int *calls)
{
    // The counter belongs to the caller and tells the two requests apart by their order.
    if (++*calls == 1)
        throw URLError(URLError::notConnectedToInternet);
    throw AuthError::notSignedIn();
    // Never reached, but it makes the function a coroutine. Without it the errors would be thrown
    // out of the call itself instead of reaching whoever awaits the task.
    co_return QString();
}

} // namespace

TEST(GmailService, EveryQueryFailingThrowsTheFirstQuerysErrorAfterLoggingInQueryOrder)
{
    FakeGoogleServer google;
    QuorvantaTest::CapturedLog log;
    int calls = 0;
    // Built by hand, since the token source has to fail differently for each query. The lambda
    // keeps a reference to the counter, which therefore has to outlive the service.
    GmailService service(google.gmailBase(),
                         GoogleAPI::Client([&calls](bool, Async::CancelToken) { return failingToken(&calls); },
                                           std::make_shared<QuorvantaTest::RecordingClock>()),
                         [] { return std::optional(me); });
    try {
        await(service.search({"first", "second"}, 5, 5));
        ADD_FAILURE() << "no error";
    } catch (const URLError &error) {
        // With both queries failing, the caller gets the first query's error, here the offline
        // one, and not the sign-in error of the second.
        EXPECT_EQ(error.urlCode(), URLError::notConnectedToInternet);
    } catch (const std::exception &error) {
        ADD_FAILURE() << "not the first query's error: " << error.what();
    }
    // One flag for each warning, in log order. Only the offline error carries a url.code field, so
    // true followed by false means first query, then second.
    std::vector<bool> offline;
    for (const auto &e : log.flushed())
        if (e.event == "search.failed")
            offline.push_back(e.fields->contains("url.code"));
    EXPECT_EQ(offline, (std::vector<bool>{true, false}));
    // Without a token no request may go out.
    EXPECT_EQ(google.http().requests().size(), 0);
}

TEST(GmailService, RecentReadsMetadataInListOrder)
{
    Gmail g;
    g.google.setMessageList("recent", {"m-signature", "m-missing", "m-ko-euckr"});
    const auto metas = await(g.service.recent("recent", 3));
    // The unreadable id in the middle is left out and the other two keep their order.
    ASSERT_EQ(metas.size(), 2u);
    EXPECT_EQ(metas[0].from, "Dana Lee <dana@partner.test>");
    EXPECT_EQ(metas[0].subject, "Rollout");
    EXPECT_EQ(metas[1].snippet, "안녕하세요, 다음 주 분기 계획 회의 자료를");
    // Only sender and subject are asked for; the snippet checked above comes with the message and
    // needs no body.
    for (const auto &request : g.google.requests("/gmail/v1/users/me/messages/"))
        EXPECT_EQ(request.query, "format=metadata&metadataHeaders=From&metadataHeaders=Subject");

    g.google.failNext("/gmail/v1/users/me/messages", 1, 500);
    // Together with the 500 this plants three faults in a row, so two further tries could not
    // reach the good list either. A failed list is thrown to the caller, while a failed message
    // read merely drops that message.
    g.google.failNext("/gmail/v1/users/me/messages", 2, 503);
    EXPECT_THROW(await(g.service.recent("recent", 3)), GoogleAPIError);
}

TEST(GmailService, HistoryIsCachedPerAccountPersonTopicAndWindow)
{
    Gmail g;
    const QString query = historyQuery("Dana@Partner.test", "", 180);
    // The server's estimate of 7 is larger than the two listed ids and is the number reported.
    g.google.setMessageList(query, {"m-signature", "m-html-reply"}, 7);
    const auto first = await(g.service.history("Dana@Partner.test", std::nullopt, 180, 4));
    EXPECT_EQ(first.estimate, 7);
    ASSERT_EQ(first.recent.size(), 2u);
    EXPECT_EQ(first.recent[0].subject, "Rollout");
    const auto listRequest = g.google.requests("/gmail/v1/users/me/messages").first();
    EXPECT_EQ(listRequest.param("q"), query);
    // The caller's limit of 4 becomes the page size of the list request.
    EXPECT_EQ(listRequest.param("maxResults"), "4");

    // Same person in lower case within 300 seconds: served from the first entry.
    const int before = g.google.http().requests().size();
    EXPECT_EQ(await(g.service.history("dana@partner.test", std::nullopt, 180, 4)), first);
    EXPECT_EQ(g.google.http().requests().size(), before);

    // With a topic: another key and another query.
    g.google.setMessageList(historyQuery("dana@partner.test", "subject:(rollout)", 180), {"m-signature"});
    // The topic is placed unchanged between the address group and the time window, so it has to be
    // a ready Gmail search term.
    EXPECT_EQ(await(g.service.history("dana@partner.test", QString("subject:(rollout)"), 180, 4)).recent.size(), 1u);

    // After 300 seconds the entry is stale.
    g.clock->current = g.clock->current.addSecs(300);
    await(g.service.history("dana@partner.test", std::nullopt, 180, 4));
    // The topic call cost two requests, one list and one read. More than that means the last call
    // went to the server again.
    EXPECT_GT(g.google.http().requests().size(), before + 2);
}

TEST(GmailService, HistoryEstimate)
{
    // Each case pairs the number of listed ids with the server's estimate; the result must be the
    // larger of the two, or the number of ids when the estimate is left out. With 5 ids and an
    // estimate of 3 it is 5, with 10 and 40 it is 40.
    struct Case {
        const char *name;
        int ids;
        std::optional<qint64> estimate;
        bool omitEstimate;
        qint64 expected;
    };
    const Case cases[] = {
        {"estimate below the listed ids", 5, 3, false, 5},
        {"no estimate", 4, std::nullopt, true, 4},
        {"estimate above the listed ids", 10, 40, false, 40},
        {"no messages", 0, 12, false, 12},
    };
    int n = 0;
    for (const auto &c : cases) {
        Gmail g;
        // A new address for each case gives it its own query.
        const QString person = QStringLiteral("p%1@x.test").arg(n++);
        QStringList ids;
        for (int i = 0; i < c.ids; ++i)
            ids.append(QStringLiteral("id%1").arg(i));
        g.google.setMessageList(historyQuery(person, "", 30), ids, c.estimate, c.omitEstimate);
        const auto history = await(g.service.history(person, std::nullopt, 30, 10));
        EXPECT_EQ(history.estimate, c.expected) << c.name;
        // Unknown ids fail to read: counted in the estimate, left out of the list.
        EXPECT_TRUE(history.recent.empty()) << c.name;
        // Each id is asked for once, although none of these reads succeeds.
        EXPECT_EQ(g.messageReads(), c.ids) << c.name;
    }
}

TEST(GmailService, AListLongerThanAskedForIsReadOnlyAsFarAsAsked)
{
    // A list answer that ignores maxResults.
    Gmail g;
    // Five entries with two repeats and no estimate, so the expected estimate of 5 counts the
    // repeats too.
    QJsonArray messages;
    for (const char *id : {"m-signature", "m-html-reply", "m-ko-euckr", "m-signature", "m-html-reply"})
        messages.append(QJsonObject{{"id", id}});
    // Registered on the HTTP server itself, so the same list comes back whatever query or limit is
    // sent.
    g.google.http().on(QStringLiteral("GET"), QStringLiteral("/gmail/v1/users/me/messages"),
                       FakeHttpServer::Response{200, QJsonDocument(QJsonObject{{"messages", messages}}).toJson(),
                                                "application/json"});
    const auto history = await(g.service.history("dana@partner.test", std::nullopt, 30, 2));
    EXPECT_EQ(history.recent.size(), 2u);
    EXPECT_EQ(history.estimate, 5); // the whole list counts
    EXPECT_EQ(g.messageReads(), 2);

    EXPECT_EQ(await(g.service.recent("recent", 1)).size(), 1u);
    // Two reads from the history call and one more here: the limit of 1 holds although five ids
    // were listed.
    EXPECT_EQ(g.messageReads(), 3);
}

TEST(GmailService, LatestBodyIsTheTailOfTheNewestMail)
{
    Gmail g;
    // Unlike history, this query asks only for mail the person sent, since the signature has to be
    // their own.
    g.google.setMessageList("from:dana@partner.test newer_than:365d", {"m-signature", "m-html-reply"});
    const auto body = await(g.service.latestBody("dana@partner.test", 365));
    ASSERT_TRUE(body);
    // The result is cut to 700 characters and still ends in the phone line, so the cut removes
    // text from the front.
    EXPECT_EQ(body->size(), 700);
    EXPECT_TRUE(body->contains("Head of Partnerships, Partner Co.\n")) << body->right(200).toStdString();
    EXPECT_TRUE(body->endsWith("\n+1 555 0100")) << body->right(200).toStdString();
    EXPECT_EQ(g.google.requests("/gmail/v1/users/me/messages").first().param("maxResults"), "1");
    EXPECT_EQ(g.messageReads(), 1);

    // Nobody wrote: nothing, and it is cached.
    EXPECT_EQ(await(g.service.latestBody("nobody@x.test", 365)), std::nullopt);
    // Counted after the first lookup, so any request made for the second one would show.
    const int before = g.google.http().requests().size();
    EXPECT_EQ(await(g.service.latestBody("NOBODY@x.test", 365)), std::nullopt);
    EXPECT_EQ(g.google.http().requests().size(), before);
}

TEST(GmailService, LatestBodyPartChoice)
{
    Gmail g;
    // Stores a mail with the given parts and lists it as the only one from a sender named after
    // its id.
    auto addMessage = [&](const QString &id, QJsonArray parts) {
        g.google.addMessage(QJsonObject{{"id", id},
                                        {"payload", QJsonObject{{"mimeType", "multipart/alternative"}, {"parts", parts}}}});
        g.google.setMessageList("from:" + id + "@x.test newer_than:30d", {id});
    };
    auto part = [](const char *type, std::optional<QByteArray> text) {
        QJsonObject body;
        // Without text the body object has no data member at all, which differs from data holding
        // only blanks.
        if (text)
            body.insert("data", QString::fromLatin1(text->toBase64(QByteArray::Base64UrlEncoding)));
        return QJsonObject{{"mimeType", type}, {"body", body}};
    };
    // The plain part has data, so it is chosen even though cleaning leaves nothing, and the HTML
    // is not tried. In the next mail the plain part has no data, and the HTML is used.
    addMessage("blank", {part("text/plain", QByteArray(" \n\t ")), part("text/html", QByteArray("<p>Signature</p>"))});
    addMessage("nodata", {part("text/plain", std::nullopt), part("text/html", QByteArray("<p>Signature</p>"))});
    EXPECT_EQ(await(g.service.latestBody("blank@x.test", 30)), std::nullopt);
    EXPECT_EQ(await(g.service.latestBody("nodata@x.test", 30)), QString("Signature"));
}

TEST(GmailService, LatestBodyFailureIsLoggedNotCachedAndConcurrentCallsShareOneLoad)
{
    Gmail g;
    QuorvantaTest::CapturedLog log;
    g.google.setMessageList("from:dana@partner.test newer_than:365d", {"m-signature"});
    g.google.failNext("/gmail/v1/users/me/messages", 1, 400, "Bad request");
    // The failure comes back as "no body" and is not thrown, so only the log shows the difference.
    EXPECT_EQ(await(g.service.latestBody("dana@partner.test", 365)), std::nullopt);
    bool warned = false;
    for (const auto &e : log.flushed())
        if (e.event == "gmail_signature.failed" && e.level == Log::Level::warning && e.cat == Log::Category::people)
            warned = e.fields->value("http.status") == "400";
    EXPECT_TRUE(warned);

    // Resets the count, so that the two requests expected at the end belong to the shared load
    // alone.
    g.google.http().clearRequests();
    std::optional<QString> a, b;
    int done = 0;
    Async::start<std::optional<QString>>(g.service.latestBody("dana@partner.test", 365), [&](auto r) {
        a = r.get();
        ++done;
    });
    // Started before the first call's answer has been waited for, and with other capitals, so it
    // has to find the running load under the same key.
    Async::start<std::optional<QString>>(g.service.latestBody("Dana@partner.test", 365), [&](auto r) {
        b = r.get();
        ++done;
    });
    ASSERT_TRUE(spinUntil([&] { return done == 2; }));
    // A value here also proves that the earlier failure was not kept in the cache.
    EXPECT_TRUE(a);
    EXPECT_EQ(a, b);
    // One list and one read serve both callers.
    EXPECT_EQ(g.google.http().requests().size(), 2);
}

TEST(GmailService, ClearCachesDuringAHistoryLoad)
{
    Gmail g;
    const QString query = historyQuery("dana@partner.test", "", 180);
    g.google.setMessageList(query, {"m-signature"});
    // The planted answer is a valid list, not a fault, so the error seen later can come only from
    // the clearing.
    g.google.failNext("/gmail/v1/users/me/messages",
                      1, QuorvantaTest::FakeHttpServer::Response{200, R"({"messages":[{"id":"m-signature"}]})",
                                                                 "application/json", {}, 300});
    bool done = false;
    std::exception_ptr error;
    Async::start<GmailService::History>(g.service.history("dana@partner.test", std::nullopt, 180, 4), [&](auto r) {
        error = r.error;
        done = true;
    });
    // Waits until the list request has reached the server, so the caches are cleared in the middle
    // of the load and not before it.
    ASSERT_TRUE(spinUntil([&] { return g.google.http().requests().size() == 1; }));
    GmailService::clearCaches();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // A caller waiting on the dropped load gets a cancellation, not an empty history that could
    // pass for a real answer.
    EXPECT_TRUE(Log::isCancellation(error));

    // The next call loads again.
    EXPECT_EQ(await(g.service.history("dana@partner.test", std::nullopt, 180, 4)).recent.size(), 1u);
}
