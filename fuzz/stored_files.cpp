// Every record file's reader, on whatever a file may hold: a record that
// reads is written and read back equal; anything else is refused with an
// error (the file is then set aside), never a crash.
#include "FuzzSupport.h"

#include "Models/NoteEdit.h"
#include "Models/ScheduleSnapshot.h"
#include "Services/Google/PeopleDirectory.h"
#include "Services/Slack/SlackAccountInfo.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>

namespace {

template <typename T>
void roundTrip(const QByteArray &bytes)
{
    T record;
    try {
        record = T::fromJSON(JSONReader::parse(bytes));
    } catch (const Error &) {
        return;
    }
    const QByteArray written = QJsonDocument(record.toJSON()).toJson(QJsonDocument::Compact);
    T again;
    try {
        again = T::fromJSON(JSONReader::parse(written));
    } catch (const Error &) {
        FUZZ_CHECK(!"a record that was read is written in a form that reads back");
    }
    FUZZ_CHECK(again == record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    if (size == 0)
        return 0;
    // The first byte picks the file; the rest is its content.
    const QByteArray content = Fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: roundTrip<ScheduleSnapshot>(content); break;
    case 1: roundTrip<NoteEdit>(content); break;
    case 2: roundTrip<PeopleDirectory::Snapshot>(content); break;
    // The Slack account record kept in the settings ("slack.accountInfo").
    default: roundTrip<SlackAccountInfo>(content); break;
    }
    return 0;
}
