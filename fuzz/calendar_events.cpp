// A calendar events page, through the wire records and the mapping: every
// meeting it gives ends no earlier than it starts and is stored and read back
// unchanged (after the stored form drops fractions of a second).
#include "FuzzSupport.h"

#include "Models/EventMapper.h"
#include "Models/GCalEventList.h"
#include "Models/Meeting.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"

#include <QJsonDocument>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    static const QTimeZone zones[] = {QTimeZone("Asia/Seoul"), QTimeZone("America/New_York"), QTimeZone::utc()};
    GCalEventList page;
    try {
        page = GCalEventList::fromJSON(JSONReader::parse(Fuzz::bytes(data, size)));
    } catch (const Error &) {
        return 0;
    }
    if (!page.items)
        return 0;
    for (const GCalEvent &event : *page.items) {
        for (const QTimeZone &zone : zones) {
            const auto meeting = EventMapper::meeting(event, QStringLiteral("primary"), zone);
            if (!meeting)
                continue;
            FUZZ_CHECK(meeting->start <= meeting->end);
            FUZZ_CHECK(!meeting->title.isEmpty());
            const QByteArray stored = QJsonDocument(meeting->toJSON()).toJson(QJsonDocument::Compact);
            Meeting once;
            try {
                once = Meeting::fromJSON(JSONReader::parse(stored));
            } catch (const Error &) {
                FUZZ_CHECK(!"a mapped meeting reads back");
            }
            const QByteArray again = QJsonDocument(once.toJSON()).toJson(QJsonDocument::Compact);
            FUZZ_CHECK(Meeting::fromJSON(JSONReader::parse(again)) == once);
        }
    }
    return 0;
}
