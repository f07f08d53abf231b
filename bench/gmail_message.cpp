// Reading a Gmail message as the mailbox client does on the main thread: the
// answer parsed into its record, then the attendee brief's latest-mail tail or
// the excerpt. Answers reach 8 MB (the transfer cap) and nest parts deep.
#include "Services/Google/GmailMessage.h"
#include "Services/Google/GmailService.h"
#include "Support/JSONReader.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype answerCap = 8 * 1024 * 1024;

// A message answer of about `bytes` whose one plain part holds `line` repeated.
QByteArray mailAnswer(const QString &head, const QString &line, qsizetype bytes)
{
    const qsizetype textBytes = bytes / 4 * 3 - 1024;
    QString text = head;
    text.reserve(textBytes);
    while (text.size() + line.size() < textBytes)
        text += line;
    const QByteArray data = text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return R"({"id":"m","threadId":"t","payload":{"mimeType":"text/plain","headers":[{"name":"From","value":"Dana <d@x.test>"}],"body":{"data":")" +
           data + R"("}}})";
}

const QByteArray &shortLines()
{
    static const QByteArray answer = mailAnswer(QString(), QStringLiteral("ok\r\n"), answerCap);
    return answer;
}

const QByteArray &replyOverQuotes()
{
    static const QByteArray answer =
        mailAnswer(QStringLiteral("Thanks!\r\n\r\nDana Kim\r\nPartner Inc.\r\nOn Mon, Mar 2, 2026 Me <me@x.test> wrote:\r\n"),
                   QStringLiteral("> an earlier line of the thread\r\n"), answerCap);
    return answer;
}

QByteArray nested(int depth)
{
    QByteArray json = R"({"id":"x","payload":)";
    for (int i = 0; i < depth; ++i)
        json += R"({"mimeType":"multipart/mixed","headers":[{"name":"Content-Type","value":"multipart/mixed"}],"parts":[)";
    json += R"({"mimeType":"text/plain","body":{"data":"aGk"}})";
    for (int i = 0; i < depth; ++i)
        json += "]}";
    return json + "}";
}

void BM_LatestMailTail(benchmark::State &state, const QByteArray *answer)
{
    for (auto _ : state) {
        const GmailMessage message = GmailMessage::fromJSON(JSONReader::parse(*answer));
        benchmark::DoNotOptimize(GmailService::bodyTail(message));
    }
    state.SetBytesProcessed(state.iterations() * answer->size());
}
BENCHMARK_CAPTURE(BM_LatestMailTail, short_lines_8MB, &shortLines())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LatestMailTail, reply_over_quotes_8MB, &replyOverQuotes())->Unit(benchmark::kMillisecond);

void BM_Excerpt(benchmark::State &state, const QByteArray *answer)
{
    for (auto _ : state) {
        const GmailMessage message = GmailMessage::fromJSON(JSONReader::parse(*answer));
        benchmark::DoNotOptimize(GmailService::snippet(message));
    }
}
BENCHMARK_CAPTURE(BM_Excerpt, short_lines_8MB, &shortLines())->Unit(benchmark::kMillisecond);

// The record alone, without any body work, for comparison with the two above.
void BM_ParseOnly(benchmark::State &state, const QByteArray *answer)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GmailMessage::fromJSON(JSONReader::parse(*answer)));
}
BENCHMARK_CAPTURE(BM_ParseOnly, short_lines_8MB, &shortLines())->Unit(benchmark::kMillisecond);

void BM_NestedParts(benchmark::State &state)
{
    const QByteArray answer = nested(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GmailMessage::fromJSON(JSONReader::parse(answer)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NestedParts)->Arg(125)->Arg(250)->Arg(500)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
