// notes.json is read back from the support folder, where another program or
// a crash may have damaged it. Decoding must fail with a DecodingError, never
// crash, and a file that decodes must encode and decode to itself.
#include "App/AppModel.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

QJsonObject encode(const std::map<QString, NoteEdit> &edits)
{
    QJsonObject object;
    for (const auto &[id, edit] : edits)
        object.insert(id, edit.toJSON());
    return object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::map<QString, NoteEdit> edits;
    try {
        edits = AppModel::decodeNoteEdits(JSONReader::parse(bytes));
    } catch (const DecodingError &) {
        return 0;
    }
    const QJsonObject once = encode(edits);
    const QByteArray again = QJsonDocument(once).toJson(QJsonDocument::Compact);
    if (encode(AppModel::decodeNoteEdits(JSONReader::parse(again))) != once)
        __builtin_trap();
    return 0;
}
