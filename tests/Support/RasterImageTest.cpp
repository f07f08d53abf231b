/*
 * Runs generated PNG, JPEG, BMP and SVG bytes, plain text and empty input through RasterImage, and
 * checks both what it decodes and the reason it gives when it refuses. One table drives
 * fromData(), pairing each input with either a size or a refusal. The second test puts similar
 * bytes to namesImage(), whose answer can differ: an oversized bitmap and an SVG count as images
 * there although fromData() refuses them.
 */
#include "Support/RasterImage.h"

#include "testkit/ImageBytes.h"
#include "testkit/TempDir.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {
QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill must come before anything encodes it.
    image.fill(color);
    return image;
}
} // namespace

TEST(RasterImage, ReadsRasterFormatsAndRefusesWhatItCannotBound)
{
    using Refusal = RasterImage::Refusal;
    TempDir dir;
    dir.write(QStringLiteral("private.png"), encodedImage(filled(40, 40, Qt::red), "png"));
    struct Case {
        const char *name;
        QByteArray data;
        std::optional<QSize> size; // the image read, or none
        Refusal refusal = Refusal::unreadable;
    };
    const std::vector<Case> cases = {
        {"png", encodedImage(filled(30, 20, Qt::red), "png"), QSize(30, 20)},
        {"jpeg", encodedImage(filled(30, 20, Qt::red), "jpeg"), QSize(30, 20)},
        {"bmp stored bottom-up", bmpClaiming(5, 3), QSize(5, 3)},
        {"bmp stored top-down", bmpClaiming(5, -3), QSize(5, 3)},
        // The size a top-down bitmap claims bounds it like any other: refused
        // before its pixels are allocated (64 bytes would otherwise cost 128 MiB).
        {"top-down bmp 64 x 524286", bmpClaiming(64, -524286, 10), std::nullopt, Refusal::tooLarge},
        {"top-down bmp 8000 x 8000", bmpClaiming(8000, -8000, 10), std::nullopt, Refusal::tooLarge},
        {"bmp 20000 x 1", bmpClaiming(20000, 1, 10), std::nullopt, Refusal::tooLarge},
        {"bmp with a negative width", bmpClaiming(-64, 64, 10), std::nullopt, Refusal::unreadable},
        {"svg showing a local image", svgShowing(dir.filePath(QStringLiteral("private.png"))), std::nullopt,
         Refusal::notRaster},
        {"text", QByteArray("hello"), std::nullopt, Refusal::unreadable},
        {"nothing", QByteArray(), std::nullopt, Refusal::unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a reason no case expects, so a refusal that leaves it unset fails the
        // comparison below.
        Refusal refusal = Refusal::empty;
        const auto image = RasterImage::fromData(c.data, &refusal);
        if (c.size) {
            // Stops here when nothing was read, since the next line dereferences the image.
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(image->size(), *c.size);
        } else {
            EXPECT_FALSE(image.has_value());
            EXPECT_EQ(refusal, c.refusal);
        }
    }
    // Qt takes a limit of 0 as no limit at all, so an upper bound alone would not prove that
    // decoding is bounded.
    EXPECT_GT(QImageReader::allocationLimit(), 0);
    EXPECT_LE(QImageReader::allocationLimit(), RasterImage::allocationLimitMB);
}

TEST(RasterImage, TellsImageContentWithoutDecodingIt)
{
    EXPECT_TRUE(RasterImage::namesImage(encodedImage(filled(3, 3, Qt::red), "png")));
    EXPECT_TRUE(RasterImage::namesImage(bmpClaiming(8000, -8000, 10)));
    EXPECT_TRUE(RasterImage::namesImage(svgShowing(QStringLiteral("/tmp/x.png"))));
    EXPECT_FALSE(RasterImage::namesImage("plain text"));
    EXPECT_FALSE(RasterImage::namesImage(QByteArray()));
}
