// Turns arbitrary bytes, as a paste, a drop or a chosen file may bring them,
// into a feedback screenshot: whatever the bytes claim, the intake must refuse
// or produce a bounded JPEG, never crash or allocate without limit.
#include "Diagnostics/FeedbackImage.h"

#include <QByteArray>
#include <QImageReader>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    FeedbackImage::Refusal refusal{};
    const auto image = FeedbackImage::fromData(bytes, &refusal);
    if (image) {
        if (image->jpeg.isEmpty() || image->pixelWidth < 1 || image->pixelHeight < 1
            || image->pixelWidth > FeedbackImage::maxSide || image->pixelHeight > FeedbackImage::maxSide
            || image->thumbnail.size() != QSize(image->pixelWidth, image->pixelHeight))
            __builtin_trap();
    } else if (FeedbackImage::describe(refusal).isEmpty()) {
        __builtin_trap();
    }
    if (QImageReader::allocationLimit() <= 0 || QImageReader::allocationLimit() > FeedbackImage::allocationLimitMB)
        __builtin_trap();
    return 0;
}
