// notes.journal is read back from the support folder, where a killed process
// may have left its last line torn and another program may have damaged it.
// Decoding must skip what does not decode, never crash, and what it decodes
// must encode and decode to itself.
#include "App/AppModel.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray encode(const std::vector<std::pair<QString, std::optional<NoteEdit>>> &entries)
{
    QByteArray bytes;
    for (const auto &[id, edit] : entries) {
        QJsonObject line;
        line.insert(id, edit ? QJsonValue(edit->toJSON()) : QJsonValue(QJsonValue::Null));
        bytes += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray once = encode(AppModel::decodeNoteJournal(bytes));
    if (encode(AppModel::decodeNoteJournal(once)) != once)
        __builtin_trap();
    return 0;
}
