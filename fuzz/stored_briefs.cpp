// The daily briefs kept between launches ("brief.today" in the settings file)
// are read back at every start, whatever the file holds by then. Reading must
// refuse a damaged value with a DecodingError, never crash, and a value that
// reads must be written in a form that reads back to the same briefs.
#include "FuzzSupport.h"

#include "App/StoredBriefs.h"
#include "Support/DecodingError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QByteArray bytes = Fuzz::bytes(data, size);
    QMap<QString, DailyBrief> briefs;
    try {
        briefs = StoredBriefs::decode(bytes);
    } catch (const DecodingError &) {
        return 0;
    }
    QMap<QString, DailyBrief> again;
    try {
        again = StoredBriefs::decode(StoredBriefs::encode(briefs));
    } catch (const DecodingError &) {
        FUZZ_CHECK(!"briefs that were read are written in a form that reads back");
    }
    FUZZ_CHECK(again == briefs);
    return 0;
}
