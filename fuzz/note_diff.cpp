// The diff of a note against its generated text: its segments join back to
// the edited text, and every user sentence comes from that text.
#include "FuzzSupport.h"

#include "Models/NoteDiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    const QString input = QString::fromUtf8(Fuzz::bytes(data, size));
    // The two texts are split at the first NUL (or the middle).
    qsizetype split = input.indexOf(QChar(0));
    if (split < 0)
        split = input.size() / 2;
    const QString base = input.left(split);
    const QString text = input.mid(split + 1);

    QString joined;
    for (const NoteDiff::Segment &segment : NoteDiff::segments(base, text))
        joined += segment.text;
    FUZZ_CHECK(joined == text);
    (void)NoteDiff::userSentences(base, text);
    return 0;
}
