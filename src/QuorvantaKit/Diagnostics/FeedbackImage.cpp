/*
 * Turns pasted, dropped or chosen pictures into bounded JPEG screenshots. Files and encoded bytes
 * pass through the raster reader and then fromImage(), which scales, converts to sRGB, flattens
 * onto white and encodes; an image object goes straight to fromImage(). offered() picks the source
 * from the mime data, with local files first, then text, which yields nothing, then image data.
 * Failures travel as an empty result plus an optional Refusal, of which an offer keeps only the
 * vector case.
 */
#include "Diagnostics/FeedbackImage.h"

#include "Support/RasterImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Refusal = FeedbackImage::Refusal;

std::optional<FeedbackImage> refuse(Refusal why, Refusal *refusal)
{
    // The out pointer is optional; callers that do not need the reason pass null.
    if (refusal)
        *refusal = why;
    return std::nullopt;
}

// A screenshot of what the bounded raster reader gave, or its refusal.
std::optional<FeedbackImage> screenshot(const std::optional<QImage> &image, RasterImage::Refusal why, Refusal *refusal)
{
    if (image)
        return FeedbackImage::fromImage(*image, refusal);
    switch (why) {
    case RasterImage::Refusal::unreadable: return refuse(Refusal::unreadable, refusal);
    case RasterImage::Refusal::tooLarge: return refuse(Refusal::tooLarge, refusal);
    case RasterImage::Refusal::empty: return refuse(Refusal::empty, refusal);
    case RasterImage::Refusal::notRaster: return refuse(Refusal::notRaster, refusal);
    }
    // Reached when the reader's reason matches no case above; it then counts as unreadable.
    return refuse(Refusal::unreadable, refusal);
}

// Counts attempts by fromData() and fromFile(), refused ones included, but not images given to
// fromImage() directly. Being atomic, it loses no count when threads decode at once.
std::atomic<int> decodes{0};

// Halves round away from zero (801 at 0.5 gives 401), and a side of 1 at 0.1 is lifted from 0 to
// 1.
int scaled(int side, double scale) { return std::max(1, static_cast<int>(std::lround(side * scale))); }

} // namespace

int FeedbackImage::decodeCount() { return decodes.load(); }

QString FeedbackImage::describe(Refusal refusal)
{
    switch (refusal) {
    case Refusal::unreadable:
        return tr("This file is not an image Quorvanta can read.");
    case Refusal::tooLarge:
        return tr("This image is too large to attach.");
    case Refusal::empty:
        return tr("This image is empty.");
    case Refusal::encodingFailed:
        return tr("This image could not be prepared for sending.");
    case Refusal::notRaster:
        return tr("SVG images can't be attached. Use a PNG, JPEG, GIF, BMP or WebP image.");
    }
    // There is no default case, so a refusal without a text of its own gets this general one.
    return tr("This file is not an image Quorvanta can read.");
}

std::optional<FeedbackImage> FeedbackImage::fromImage(const QImage &image, Refusal *refusal)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return refuse(Refusal::empty, refusal);

    // Smaller, never larger; no side below one pixel.
    const double scale = std::min(double(maxSide) / std::max(image.width(), image.height()), 1.0);
    const int width = scaled(image.width(), scale);
    const int height = scaled(image.height(), scale);

    QImage source = image;
    // Both sides already come from one scale, so the ratio is ignored here; keeping it could give
    // a size that differs from the target's by a pixel.
    if (width != image.width() || height != image.height())
        source = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (source.isNull())
        return refuse(Refusal::encodingFailed, refusal);
    const QColorSpace srgb(QColorSpace::SRgb);
    // An image without a valid colour space is taken as it is. Others first become 32-bit RGB, so
    // that the conversion does not work on palette or grey data; alpha is kept for the painting
    // below.
    if (source.colorSpace().isValid() && source.colorSpace() != srgb) {
        source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        source.convertToColorSpace(srgb);
    }

    // Opaque RGB on white: transparent areas come out white, as JPEG has no alpha.
    QImage target(width, height, QImage::Format_RGB32);
    if (target.isNull())
        return refuse(Refusal::encodingFailed, refusal);
    target.setColorSpace(srgb);
    target.fill(Qt::white);
    {
        // The block ends the painter before the target is encoded and shared.
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(0, 0, width, height), source);
    }

    QByteArray jpeg;
    {
        // The block closes the writer and the buffer before the bytes are checked and moved.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
        writer.setQuality(jpegQuality);
        if (!writer.write(target))
            return refuse(Refusal::encodingFailed, refusal);
    }
    if (jpeg.isEmpty())
        return refuse(Refusal::encodingFailed, refusal);

    FeedbackImage out;
    // A new id each time, so the same picture added twice gives two entries that can be removed
    // separately.
    out.id = QUuid::createUuid();
    out.jpeg = std::move(jpeg);
    // The flattened target, so the preview shows the scaling and the white background of what is
    // sent.
    out.thumbnail = target;
    out.pixelWidth = width;
    out.pixelHeight = height;
    return out;
}

std::optional<FeedbackImage> FeedbackImage::fromData(const QByteArray &data, Refusal *refusal)
{
    // Refused as unreadable before the counter rises, so empty input is not a decode.
    if (data.isEmpty())
        return refuse(Refusal::unreadable, refusal);
    ++decodes;
    RasterImage::Refusal why = RasterImage::Refusal::unreadable;
    const std::optional<QImage> image = RasterImage::fromData(data, &why);
    return screenshot(image, why, refusal);
}

std::optional<FeedbackImage> FeedbackImage::fromFile(const QString &path, Refusal *refusal)
{
    // Opened without blocking and checked to be a regular file, so that a
    // pipe, a device or a socket behind a dropped name cannot stall or flood the reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(Refusal::unreadable, refusal);
    struct stat st {};
    // Checked on the open descriptor, not on the path, so the file examined is the one that is
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(Refusal::unreadable, refusal);
    }
    if (st.st_size == 0) {
        ::close(fd);
        return refuse(Refusal::unreadable, refusal);
    }
    QFile file;
    // On success the QFile owns the descriptor and closes it. Until then it belongs to this
    // function, so each earlier way out closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(Refusal::unreadable, refusal);
    }
    ++decodes;
    RasterImage::Refusal why = RasterImage::Refusal::unreadable;
    const std::optional<QImage> image = RasterImage::read(&file, &why);
    return screenshot(image, why, refusal);
}

FeedbackImage::Offer FeedbackImage::offered(const QMimeData *data, qsizetype limit)
{
    Offer out;
    if (!data)
        return out;
    // A failed image is skipped silently, except that a vector drawing sets the flag behind the
    // notice.
    const auto take = [&](std::optional<FeedbackImage> image, Refusal why) {
        if (image)
            out.images.push_back(std::move(*image));
        else if (why == Refusal::notRaster)
            out.refusedVector = true;
    };

    // Local files whose contents are images.
    QStringList files;
    if (data->hasUrls()) {
        const QMimeDatabase types;
        for (const QUrl &url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            // Files of other types drop out here, so they neither take a place nor count as over
            // the limit.
            if (types.mimeTypeForFile(path).name().startsWith(QLatin1String("image/")))
                files.push_back(path);
        }
    }
    if (!files.isEmpty()) {
        // Decoded one by one until the limit is reached: the rest is never read.
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Tested before decoding: with a limit of 2 and three files, the third sets overLimit
            // unread, while exactly two files do not. A file that fails to decode uses up no
            // place.
            if (out.images.size() >= limit) {
                out.overLimit = true;
                break;
            }
            Refusal why = Refusal::unreadable;
            auto image = fromFile(files.at(i), &why);
            take(std::move(image), why);
        }
        // Once image files are present they decide the result, even if none decoded; text and
        // image data beside them are ignored.
        return out;
    }

    // A text paste belongs to the message field.
    if (data->hasText() || limit <= 0)
        return out;

    // Image data, decoded here, bounded like a file.
    return offered(held(data));
}

FeedbackImage::Held FeedbackImage::held(const QMimeData *data)
{
    Held out;
    // Only takes the data over, without decoding it, so the result can be decoded after the mime
    // data is gone.
    if (!data)
        return out;
    // Encoded image data, PNG first. Each format's bytes may be made on
    // request by the program that offers them: only the one read is asked for.
    QStringList encodedTypes;
    for (const QString &format : data->formats())
        if (format.startsWith(QLatin1String("image/")))
            encodedTypes.push_back(format);
    // PNG sorts to the front and the stable sort keeps the offered order of the rest: bmp, png,
    // jpeg becomes png, bmp, jpeg.
    std::stable_sort(encodedTypes.begin(), encodedTypes.end(), [](const QString &a, const QString &b) {
        return (a == QLatin1String("image/png")) > (b == QLatin1String("image/png"));
    });
    for (const QString &format : std::as_const(encodedTypes)) {
        QByteArray bytes = data->data(format);
        // Bytes that do not pass are dropped and the next format is tried; the first that pass end
        // the search.
        if (RasterImage::namesImage(bytes)) {
            out.encoded = std::move(bytes);
            return out;
        }
    }
    // An image put there by this process.
    if (encodedTypes.isEmpty() && data->hasImage())
        out.image = qvariant_cast<QImage>(data->imageData());
    // If image formats were listed but none passed, both fields stay empty and the offer made from
    // them is empty too.
    return out;
}

FeedbackImage::Offer FeedbackImage::offered(const Held &held)
{
    Offer out;
    // Encoded bytes take precedence over the image object; held() fills at most one of them.
    if (!held.encoded.isEmpty()) {
        Refusal why = Refusal::unreadable;
        if (auto image = fromData(held.encoded, &why))
            out.images.push_back(std::move(*image));
        else if (why == Refusal::notRaster)
            out.refusedVector = true;
    } else if (!held.image.isNull()) {
        if (auto made = fromImage(held.image))
            out.images.push_back(std::move(*made));
    }
    return out;
}

QList<FeedbackImage> FeedbackImage::images(const QMimeData *data, qsizetype limit)
{
    // Drops the overLimit and refusedVector flags; callers that show a notice need offered().
    return offered(data, limit).images;
}

QList<FeedbackImage> FeedbackImage::images(const QClipboard *clipboard, qsizetype limit)
{
    if (!clipboard)
        return {};
    // The clipboard keeps ownership of the mime data, and a null pointer from it ends as an empty
    // list in offered().
    return images(clipboard->mimeData(), limit);
}
