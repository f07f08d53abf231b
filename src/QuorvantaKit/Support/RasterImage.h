#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

class QIODevice;

// Decoding an image that came from outside (a paste, a drop, a chosen file, a
// photo from the network) with bounded cost: only raster formats (PNG, JPEG,
// GIF, BMP, WebP; never a vector drawing, which may name other files and take
// minutes to draw), told by the content rather than a name, and refused before
// a single pixel is allocated when the size the file claims is too large or
// cannot be told. Pure and safe on any thread.
namespace RasterImage {

// Inputs larger than this are refused before they are decoded.
inline constexpr int maxSide = 16384;
inline constexpr qint64 maxPixels = 40'000'000;
// The image readers' allocation limit, set for the whole process at the first
// decode (only ever lowered), in megabytes.
inline constexpr int allocationLimitMB = 192;

// Why an input gave no image.
enum class Refusal { unreadable, tooLarge, empty, notRaster };

// The first image (the first frame of an animation) of the device's content.
// With `cover` above 0, a larger image is scaled while it is read so that
// its shorter side is `cover` pixels (keeping its proportions).
std::optional<QImage> read(QIODevice *device, Refusal *refusal = nullptr, int cover = 0);
std::optional<QImage> fromData(const QByteArray &data, Refusal *refusal = nullptr, int cover = 0);

// Whether the content names a format read here or a vector drawing, without
// decoding it: a cheap look at its first bytes.
bool namesImage(const QByteArray &data);

} // namespace RasterImage
