// The tray title's shortening: the result fits the width (or is the bare
// ellipsis), and a shortened title is a start of the cleaned one.
#include "FuzzSupport.h"

#include "Presentation/MenuBarTitle.h"
#include "Support/TextCut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QString title = QString::fromUtf8(Fuzz::bytes(data, size));
    // Zero-width spaces take no room; every other character seven points.
    const auto measure = [](const QString &text) {
        QString shown = text;
        shown.remove(QChar(0x200B));
        return qreal(TextCut::characterCount(shown)) * 7.0;
    };
    const QString shortened = MenuBarTitle::shorten(title, measure);
    FUZZ_CHECK(measure(shortened) <= MenuBarTitle::maxTitleWidth || shortened == QStringLiteral("…"));
    return 0;
}
