// Decoding the other large outside answers at realistic sizes, to decide
// which are read off the main thread (those over about 2 ms): a page of the
// directory listing (1,000 people), a Slack message search (30 matches of
// long messages), and a Gmail message of 256 KB read for its excerpt.
#include "Services/Google/DirectoryPage.h"
#include "Services/Google/GmailMessage.h"
#include "Services/Google/GmailService.h"
#include "Services/Slack/SearchResponse.h"
#include "Support/JSONReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Builds one listing page as compact JSON. The resource name, display name, photo link and e-mail
// address take in the index, so entries differ from person to person, while the etag, the job and
// the rest of the metadata repeat. The size grows in step with the number of people.
QByteArray directoryPage(int people)
{
    QJsonArray list;
    for (int i = 0; i < people; ++i) {
        const QString name = QStringLiteral("Person Number %1").arg(i);
        list.append(QJsonObject{
            {"resourceName", QStringLiteral("people/c%1").arg(1000000 + i)},
            {"etag", "%EgoBAgMJLjc9Pj9AGgQBAgUHIgw4R2xKY0NWSU1Baz0="},
            {"names", QJsonArray{QJsonObject{{"metadata", QJsonObject{{"primary", true}, {"source", QJsonObject{{"type", "DOMAIN_PROFILE"}, {"id", "1"}}}}},
                                             {"displayName", name}, {"familyName", "Number"}, {"givenName", "Person"},
                                             {"displayNameLastFirst", name}, {"unstructuredName", name}}}},
            {"photos", QJsonArray{QJsonObject{{"metadata", QJsonObject{{"primary", true}}},
                                              {"url", QStringLiteral("https://lh3.googleusercontent.com/a-/AOh14Gj%1=s100").arg(i)}}}},
            {"emailAddresses", QJsonArray{QJsonObject{{"metadata", QJsonObject{{"primary", true}}},
                                                      {"value", QStringLiteral("person%1@tarvel.example").arg(i)}}}},
            {"organizations", QJsonArray{QJsonObject{{"metadata", QJsonObject{{"primary", true}}},
                                                     {"title", "Senior Engineer"}, {"department", "Platform"}}}}});
    }
    return QJsonDocument(QJsonObject{{"people", list}, {"nextPageToken", "next"}, {"totalSize", people}})
        .toJson(QJsonDocument::Compact);
}

void BM_DirectoryPage(benchmark::State &state)
{
    // The page is built once, ahead of the timed loop, so a round covers just parsing the bytes
    // and turning them into a DirectoryPage.
    const QByteArray page = directoryPage(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DirectoryPage::fromJSON(JSONReader::parse(page)));
    // Bytes per round times rounds gives the throughput; the iteration count is final only once
    // the loop has ended.
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_DirectoryPage)->Arg(1000)->Unit(benchmark::kMillisecond);

// Builds a search answer in which every match carries the same text, cut to textLength characters.
QByteArray slackSearch(int matches, int textLength)
{
    QJsonArray list;
    QString text;
    // Whole sentences are added until the length is reached, and the surplus is cut off below. For
    // 4000, the 65-character sentence goes in 62 times, making 4030, and left() trims it back.
    while (text.size() < textLength)
        text += QStringLiteral("Shipping the roadmap review notes to <@U0123ABCD> before Friday. ");
    // The index is padded to six digits in the timestamp, so match 7 gets 1772400000.000007 and
    // the stamps stay distinct and equally long.
    for (int i = 0; i < matches; ++i)
        list.append(QJsonObject{{"iid", QStringLiteral("iid-%1").arg(i)},
                                {"type", "message"},
                                {"text", text.left(textLength)},
                                {"user", "U0123ABCD"},
                                {"username", "dana"},
                                {"ts", QStringLiteral("1772400000.%1").arg(i, 6, 10, QLatin1Char('0'))},
                                {"permalink", QStringLiteral("https://tarvel.slack.com/archives/C01/p17724000000%1").arg(i)},
                                {"channel", QJsonObject{{"id", "C01"}, {"name", "roadmap"}, {"is_channel", true},
                                                        {"is_private", false}, {"is_im", false}, {"is_mpim", false}}}});
    return QJsonDocument(QJsonObject{{"ok", true}, {"query", "roadmap"},
                                     {"messages", QJsonObject{{"total", matches}, {"matches", list}}}})
        .toJson(QJsonDocument::Compact);
}

void BM_SlackSearch(benchmark::State &state)
{
    // The text length stays at 4000, so only the number of matches varies: 30 matches hold 120,000
    // characters of message text.
    const QByteArray answer = slackSearch(static_cast<int>(state.range(0)), 4000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Slack::SearchResponse::fromJSON(JSONReader::parse(answer)));
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(BM_SlackSearch)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

// Builds a message whose encoded body is about the given number of bytes, slightly more because
// the last paragraph and the closing tags run over.
QByteArray gmailMessage(qsizetype bytes)
{
    QString html = QStringLiteral("<html><body><p>Hi,</p>");
    // Base64 turns three bytes into four characters, so the HTML needs three quarters of the
    // target: 262,144 bytes call for 196,608. The text is plain ASCII, so its character count
    // equals its UTF-8 byte count.
    while (html.size() < bytes / 4 * 3)
        html += QStringLiteral("<p>Here are the numbers for the quarter, as discussed on the call.</p>\r\n");
    html += QStringLiteral("</body></html>");
    // The URL-safe alphabet without padding holds only letters, digits, hyphens and underscores,
    // so the result can be pasted into the JSON below without escaping.
    const QByteArray data = html.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The first raw string ends just after the quote that opens the data value; the last one
    // closes that quote, then the body, the payload and the message.
    return R"({"id":"m","threadId":"t","snippet":"Hi, here are the numbers","payload":{"mimeType":"text/html","headers":[{"name":"From","value":"Dana <d@x.test>"},{"name":"Subject","value":"Numbers"}],"body":{"data":")" +
           data + R"("}}})";
}

void BM_GmailExcerpt(benchmark::State &state)
{
    // The argument counts kilobytes: 256 becomes 262,144 bytes.
    const QByteArray answer = gmailMessage(state.range(0) * 1024);
    for (auto _ : state) {
        // Parsing and decoding are timed together with the excerpt, and each round starts from a
        // fresh message.
        const GmailMessage message = GmailMessage::fromJSON(JSONReader::parse(answer));
        benchmark::DoNotOptimize(GmailService::snippet(message));
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(BM_GmailExcerpt)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

// The generated main() makes no Qt application object, so code measured here must not depend on
// one or on an event loop.
BENCHMARK_MAIN();
