// The text functions over outside text: HTML to plain text, quoted replies,
// entities, the log's scrubbers and character cuts stay within their limits.
#include "FuzzSupport.h"

#include "Support/TextCut.h"
#include "Support/TextUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));

    const QString plain = TextUtils::plainText(text);
    FUZZ_CHECK(!plain.contains(QLatin1String("\n\n\n")));
    const QString stripped = TextUtils::stripQuotedReply(text);
    FUZZ_CHECK(stripped.size() <= text.size());
    (void)TextUtils::decodeEntities(text);

    const QString scrubbed = Log::scrub(text);
    (void)scrubbed;

    const qsizetype limit = static_cast<qsizetype>(size % 64);
    const QString head = TextCut::prefix(text, limit);
    FUZZ_CHECK(TextCut::characterCount(head) <= limit);
    FUZZ_CHECK(text.startsWith(head));
    const QString units = TextCut::leadingUnits(text, limit);
    FUZZ_CHECK(units.size() <= limit && text.startsWith(units));
    return 0;
}
