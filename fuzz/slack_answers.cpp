// Feeds arbitrary bytes to the decoding of Slack Web API answers and to the
// turning of found messages into plain text. Decoding errors are expected;
// anything else (a crash, a sanitizer report, a hang) is a fault.
#include "Services/Slack/AuthTest.h"
#include "Services/Slack/ConversationsResponse.h"
#include "Services/Slack/LookupResponse.h"
#include "Services/Slack/OpenResponse.h"
#include "Services/Slack/PermalinkResponse.h"
#include "Services/Slack/PostResponse.h"
#include "Services/Slack/ProfileResponse.h"
#include "Services/Slack/SearchResponse.h"
#include "Services/Slack/SlackService.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const JSONReader reader = JSONReader::parse(bytes);
        try {
            const auto search = Slack::SearchResponse::fromJSON(reader);
            const SlackService::Names names{{QStringLiteral("U1"), QStringLiteral("$1 \\1")}};
            for (const auto &message : SlackService::publicMessages(search, 10, names))
                (void)message.toJSON();
            if (search.messages && search.messages->matches)
                for (const auto &match : *search.messages->matches)
                    if (match.text)
                        (void)SlackService::mentionIDs(*match.text);
        } catch (const DecodingError &) {
        }
        try { (void)Slack::ConversationsResponse::fromJSON(reader); } catch (const DecodingError &) {}
        try { (void)Slack::LookupResponse::fromJSON(reader); } catch (const DecodingError &) {}
        try { (void)Slack::ProfileResponse::fromJSON(reader); } catch (const DecodingError &) {}
        try { (void)Slack::AuthTest::fromJSON(reader); } catch (const DecodingError &) {}
        try { (void)Slack::OpenResponse::fromJSON(reader); } catch (const DecodingError &) {}
        try { (void)Slack::PostResponse::fromJSON(reader); } catch (const DecodingError &) {}
        try { (void)Slack::PermalinkResponse::fromJSON(reader); } catch (const DecodingError &) {}
    } catch (const DecodingError &) {
    }
    // The text itself as a message, markup and all.
    (void)SlackService::clean(QString::fromUtf8(bytes), {});
    return 0;
}
