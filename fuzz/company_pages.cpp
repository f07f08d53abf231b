// Feeds arbitrary bytes, read as a company home page is read (UTF-8 with
// invalid sequences replaced, at most the page cap), to the extraction of its
// title and description. A crash, a sanitizer report or a hang is a fault.
#include "Services/AI/CompanySites.h"
#include "Services/AI/PublicHost.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data),
                           static_cast<qsizetype>(std::min<size_t>(size, CompanySites::maxPageBytes)));
    const QString page = QString::fromUtf8(bytes);
    if (const auto about = CompanySites::extractAbout(page)) {
        if (about->isEmpty())
            __builtin_trap();
    }
    // The same bytes as a host name of a redirect target.
    if (const auto name = PublicHost::normalizedName(page))
        (void)PublicHost::isAllowedName(*name);
    return 0;
}
