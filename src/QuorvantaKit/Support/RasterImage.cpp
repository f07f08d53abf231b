#include "Support/RasterImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>

#include <limits>
#include <mutex>

namespace RasterImage {

namespace {

std::optional<QImage> refuse(Refusal why, Refusal *refusal)
{
    if (refusal)
        *refusal = why;
    return std::nullopt;
}

// Qt's readers check every image they allocate against one process-wide
// limit; it is only ever lowered here, never raised.
void boundReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int current = QImageReader::allocationLimit();
        if (current <= 0 || current > allocationLimitMB)
            QImageReader::setAllocationLimit(allocationLimitMB);
    });
}

bool tooLarge(const QSize &size)
{
    return size.width() > maxSide || size.height() > maxSide || qint64(size.width()) * qint64(size.height()) > maxPixels;
}

const QList<QByteArray> &rasterFormats()
{
    static const QList<QByteArray> formats{"png", "jpeg", "jpg", "gif", "bmp", "webp"};
    return formats;
}

bool isVector(const QByteArray &format, QIODevice *device)
{
    return format.startsWith("svg") || (format.isEmpty() && device->peek(4096).toLower().contains("<svg"));
}

} // namespace

std::optional<QImage> read(QIODevice *device, Refusal *refusal, int cover)
{
    boundReaders();
    const QByteArray format = QImageReader::imageFormat(device).toLower();
    if (isVector(format, device))
        return refuse(Refusal::notRaster, refusal);
    if (!rasterFormats().contains(format))
        return refuse(Refusal::unreadable, refusal);
    QImageReader reader(device, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return refuse(Refusal::unreadable, refusal);
    QSize size = reader.size();
    // A bitmap stored top-down gives its height as a negative number.
    if (format == "bmp" && size.width() > 0 && size.height() < 0 && size.height() != std::numeric_limits<int>::min())
        size.setHeight(-size.height());
    // A size the reader cannot tell is no bound: refused rather than decoded to find out.
    if (!size.isValid())
        return refuse(Refusal::unreadable, refusal);
    if (size.isEmpty())
        return refuse(Refusal::empty, refusal);
    if (tooLarge(size))
        return refuse(Refusal::tooLarge, refusal);
    if (cover > 0 && (size.width() > cover || size.height() > cover))
        reader.setScaledSize(size.scaled(cover, cover, Qt::KeepAspectRatioByExpanding));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return refuse(Refusal::unreadable, refusal);
    if (tooLarge(image.size())) // a frame larger than the size the header gave
        return refuse(Refusal::tooLarge, refusal);
    return image;
}

std::optional<QImage> fromData(const QByteArray &data, Refusal *refusal, int cover)
{
    if (data.isEmpty())
        return refuse(Refusal::unreadable, refusal);
    QByteArray copy = data; // the buffer needs a non-const array; shares the bytes
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return refuse(Refusal::unreadable, refusal);
    return read(&buffer, refusal, cover);
}

bool namesImage(const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    return isVector(format, &buffer) || rasterFormats().contains(format);
}

} // namespace RasterImage
