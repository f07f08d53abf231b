// Feeds arbitrary text, as the language model might answer it, to the reading
// of an attendee-brief reply and the merging of its entries. A crash, a
// sanitizer report or a hang is a fault.
#include "Services/AI/AttendeeBriefService.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    AttendeeBrief base;
    base.email = QStringLiteral("mina@globex.com");
    base.isExternal = true;
    const auto answers = AttendeeBriefService::parse(reply);
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        (void)AttendeeBriefService::merge(base, it.value()).toJSON();
    return 0;
}
