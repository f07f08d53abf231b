#pragma once

// Encoded images for the tests of image intake: real ones, and small files
// that claim a size they do not hold.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QtEndian>

namespace QuorvantaTest {

inline QByteArray encodedImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// An uncompressed 24-bit BMP whose header claims `width` x `height` (a
// negative height is a bitmap stored top-down), followed by `pixelBytes`
// bytes of pixel data (all of it when absent).
inline QByteArray bmpClaiming(qint32 width, qint32 height, qint64 pixelBytes = -1)
{
    const auto le32 = [](quint32 v) {
        QByteArray out(4, '\0');
        qToLittleEndian(v, out.data());
        return out;
    };
    const auto le16 = [](quint16 v) {
        QByteArray out(2, '\0');
        qToLittleEndian(v, out.data());
        return out;
    };
    const qint64 rowBytes = ((qint64(width) * 3 + 3) / 4) * 4;
    const qint64 whole = rowBytes * (height < 0 ? -qint64(height) : qint64(height));
    const qint64 pixels = pixelBytes < 0 ? whole : pixelBytes;
    QByteArray out = "BM" + le32(quint32(54 + pixels)) + le32(0) + le32(54);
    out += le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(24) + le32(0) + le32(quint32(whole))
        + le32(2835) + le32(2835) + le32(0) + le32(0);
    out += QByteArray(pixels, '\x7f');
    return out;
}

// An SVG drawing that shows the image file at `path`.
inline QByteArray svgShowing(const QString &path)
{
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' height='40'>"
           "<image width='40' height='40' xlink:href='file://"
        + path.toUtf8() + "'/></svg>";
}

} // namespace QuorvantaTest
