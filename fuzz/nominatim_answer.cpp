// Feeds arbitrary bytes to the reading of a Nominatim search answer: it must
// never crash, and anything it accepts must be a valid position.
#include "Services/Places/Nominatim.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto coordinate = Nominatim::decode(body);
    if (coordinate && !coordinate->isValid())
        std::abort();
    return 0;
}
