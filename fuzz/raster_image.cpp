// A photo from the network (a person's picture, a Slack avatar) through the
// bounded raster reader, as the avatars read it: whole, or scaled while it is
// read to cover a small square. The first byte picks the square's side (0: read
// whole); the rest is the photo. An image it gives lies within the bounds and,
// scaled, has its shorter side no longer than the square's; content it reads is
// content it names as an image. A crash, a sanitizer report, a hang or an
// unbounded allocation is a fault.
#include "Support/RasterImage.h"

#include "FuzzSupport.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int cover = data[0];
    const QByteArray bytes = Fuzz::bytes(data + 1, size - 1);
    RasterImage::Refusal refusal{};
    const auto image = RasterImage::fromData(bytes, &refusal, cover);
    if (image) {
        FUZZ_CHECK(!image->isNull());
        FUZZ_CHECK(image->width() <= RasterImage::maxSide && image->height() <= RasterImage::maxSide);
        FUZZ_CHECK(qint64(image->width()) * image->height() <= RasterImage::maxPixels);
        if (cover > 0)
            FUZZ_CHECK(std::min(image->width(), image->height()) <= cover);
        FUZZ_CHECK(RasterImage::namesImage(bytes));
    }
    FUZZ_CHECK(QImageReader::allocationLimit() > 0
               && QImageReader::allocationLimit() <= RasterImage::allocationLimitMB);
    return 0;
}
