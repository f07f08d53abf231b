// A Gmail message: its parts, transfer encodings and character sets, through
// the excerpt. The excerpt keeps its limit; a body decodes whatever the set.
#include "FuzzSupport.h"

#include "Services/Google/GmailBodyExtractor.h"
#include "Services/Google/GmailMessage.h"
#include "Services/Google/GmailService.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"
#include "Support/TextCut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QByteArray input = Fuzz::bytes(data, size);

    // First line: a Content-Type value; the rest: body bytes in that set.
    const qsizetype newline = input.indexOf('\n');
    if (newline > 0) {
        const QString contentType = QString::fromLatin1(input.left(newline));
        const auto headers = std::optional<std::vector<GmailHeader>>({GmailHeader{QStringLiteral("Content-Type"), contentType}});
        const QString text = GmailBodyExtractor::decode(input.mid(newline + 1), headers);
        (void)text;
    }
    if (const auto decoded = GmailBodyExtractor::base64URLDecode(QString::fromLatin1(input)))
        FUZZ_CHECK(decoded->size() <= input.size());

    GmailMessage message;
    try {
        message = GmailMessage::fromJSON(JSONReader::parse(input));
    } catch (const Error &) {
        return 0;
    }
    const EmailSnippet snippet = GmailService::snippet(message);
    FUZZ_CHECK(TextCut::characterCount(snippet.body) <= GmailService::bodyLimit + 1);
    if (const auto date = message.date())
        FUZZ_CHECK(date->date().year() >= 1 && date->date().year() <= 9999);
    return 0;
}
