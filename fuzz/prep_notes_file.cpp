// prepnotes.json is read back from the support folder, where another program
// or a crash may have damaged it. Decoding must fail with a DecodingError,
// never crash, and a file that decodes must encode and decode to itself.
#include "Services/AI/PrepNoteService.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

QJsonObject encode(const std::map<QString, PrepNote> &notes)
{
    QJsonObject object;
    for (const auto &[id, note] : notes)
        object.insert(id, note.toJSON());
    return object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::map<QString, PrepNote> notes;
    try {
        notes = PrepNoteService::decodeNotes(JSONReader::parse(bytes));
    } catch (const DecodingError &) {
        return 0;
    }
    const QJsonObject once = encode(notes);
    const QByteArray again = QJsonDocument(once).toJson(QJsonDocument::Compact);
    if (encode(PrepNoteService::decodeNotes(JSONReader::parse(again))) != once)
        __builtin_trap();
    return 0;
}
