// The update feed, read from the network: any bytes give a feed or an error
// of the app's own; a feed read holds only https archives of a sane size with
// 32-byte hashes, 64-byte signatures and one-line versions, and no item is
// taken as signed by a key that signed nothing. The same bytes as an archive
// entry's path: a path taken never leaves the unpacked tree.
#include "FuzzSupport.h"

#include "Distribution/UpdateArchive.h"
#include "Distribution/UpdateFeed.h"
#include "Support/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QByteArray bytes = Fuzz::bytes(data, size);
    try {
        const UpdateFeed feed = UpdateFeed::parse(bytes);
        for (const auto &item : feed.items) {
            FUZZ_CHECK(item.url.scheme() == QLatin1String("https"));
            FUZZ_CHECK(item.size > 0 && item.size <= UpdateFeed::maxArchiveBytes);
            FUZZ_CHECK(item.signature.size() == 64);
            FUZZ_CHECK(item.build > 0);
            FUZZ_CHECK(item.sha256.size() == 32);
            FUZZ_CHECK(!item.version.contains(QLatin1Char('\n')));
            FUZZ_CHECK(!item.isSignedBy(QByteArray(32, '\0')));
        }
        if (const auto newest = feed.newestAfter(1))
            FUZZ_CHECK(newest->build > 1);
    } catch (const Error &) {
    }

    const QString text = QString::fromUtf8(bytes);
    const QString path = UpdateArchive::safeRelativePath(text);
    if (!path.isEmpty()) {
        FUZZ_CHECK(!path.startsWith(QLatin1Char('/')));
        FUZZ_CHECK(!path.split(QLatin1Char('/')).contains(QStringLiteral("..")));
    }
    return 0;
}
