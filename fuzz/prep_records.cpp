// The stored prep notes and daily briefs are read back from files and the
// settings store, which other programs or a crash may have damaged. Decoding
// must fail with a DecodingError, never crash, and a record that decodes must
// encode and decode to itself.
#include "Services/AI/DailyBrief.h"
#include "Services/AI/PrepNote.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Record, typename... Coding>
void check(const QByteArray &bytes, Coding... coding)
{
    std::optional<Record> record;
    try {
        record = Record::fromJSON(JSONReader::parse(bytes), coding...);
    } catch (const DecodingError &) {
        return;
    }
    const QByteArray again = QJsonDocument(record->toJSON(coding...)).toJson(QJsonDocument::Compact);
    Record back = Record::fromJSON(JSONReader::parse(again), coding...);
    if (back.toJSON(coding...) != record->toJSON(coding...))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check<PrepNote>(bytes);
    check<DailyBrief>(bytes, BriefDateCoding::referenceSeconds);
    check<DailyBrief>(bytes, BriefDateCoding::iso8601);
    return 0;
}
