/*
 * Tests how screenshots for feedback are taken in, limited and collected. The helpers produce
 * input: real images encoded by Qt, and PNG or GIF bytes whose headers claim sizes that their data
 * does not back. FeedbackImage turns an image, bytes, a file or pasted data into a JPEG with a
 * thumbnail, or gives a Refusal that describe() puts into words. FeedbackAttachments keeps the
 * results up to its limit, sets a notice when something was left out, and logs what was added. The
 * decode counter and the clipboard are shared by the process, so cases compare differences or
 * clear up after themselves.
 */
#include "Diagnostics/FeedbackAttachments.h"
#include "Diagnostics/FeedbackImage.h"
#include "Support/Log.h"
#include "testkit/CapturingReporter.h"
#include "testkit/ImageBytes.h"
#include "testkit/TempDir.h"

#include "ReportingTestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace QuorvantaTest;

namespace {

QByteArray encode(const QImage &image, const char *format)
{
    // Declared before the buffer that writes into it, so it is destroyed after it. A failed write
    // is reported but still returns, possibly with no bytes, because ASSERT macros cannot be used
    // in a function that returns a value.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

QImage filled(int width, int height, QColor color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

// A noisy image, so that its PNG is long enough to cut in the middle of the pixel data.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same pixels, and so the same point of truncation, on every run. The
    // multiplication wraps at 32 bits, which is well defined for unsigned values.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Sets the top byte to opaque, since Format_RGB32 expects 0xff there; the lower 24
            // bits give the colour.
            image.setPixel(x, y, state | 0xff000000u);
        }
    return image;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0xff would otherwise widen to
        // 0xffffffff and change the upper 24 bits of the sum as well.
        crc ^= static_cast<quint8>(byte);
        // Works bit by bit with the checksum PNG uses. 0 - (crc & 1) is all ones when the low bit
        // is set and zero otherwise, so the polynomial is applied or left out without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    // Shifts by 24, 16, 8 and 0, so the highest byte comes first: 30000 is 0x7530 and becomes 00
    // 00 75 30.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    return out;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The length counts the data alone, while the checksum covers type and data. Both have to be
    // right, or a reader would reject the chunk as damaged before looking at the size it claims.
    return bigEndian(static_cast<quint32>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A well-formed PNG header claiming the given size, with a few bytes of pixel data.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray header = bigEndian(width) + bigEndian(height);
    header += QByteArray::fromHex("0806000000"); // 8-bit RGBA, deflate, no interlace
    const QByteArray idat = QByteArray::fromHex("789c636000000000010001"); // a tiny zlib stream
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header) + pngChunk("IDAT", idat)
        + pngChunk("IEND", QByteArray());
}

// GIF stores its numbers low byte first, the reverse of PNG: 8 becomes 08 00.
QByteArray le16(quint16 v) { return QByteArray(1, char(v & 0xff)) + QByteArray(1, char(v >> 8)); }

// A GIF whose screen and first frame claim the given sizes, followed by `frames` frames.
QByteArray gifClaiming(quint16 screenW, quint16 screenH, quint16 frameW, quint16 frameH, int frames = 1)
{
    QByteArray gif = QByteArray("GIF89a") + le16(screenW) + le16(screenH);
    gif += QByteArray::fromHex("800000"); // a global table of two colours
    gif += QByteArray::fromHex("000000ffffff");
    // Each frame carries the same few bytes whatever size it claims, so 200 frames of 65535 x
    // 65535 make a small input with an enormous decoded size.
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray::fromHex("2c") + le16(0) + le16(0) + le16(frameW) + le16(frameH) + QByteArray::fromHex("00");
        gif += QByteArray::fromHex("02"); // LZW minimum code size
        gif += QByteArray::fromHex("02440100"); // a clear code, one pixel, the end code; then the block end
    }
    gif += QByteArray::fromHex("3b");
    return gif;
}

QSize jpegSize(const QByteArray &jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    // Takes the size from the JPEG itself, as a check on pixelWidth and pixelHeight that does not
    // rely on FeedbackImage.
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

QImage decoded(const QByteArray &jpeg) { return QImage::fromData(jpeg, "JPEG"); }

// JPEG is lossy, so white may come back slightly off; a channel counts as white above 245 and need
// not be 255.
bool nearlyWhite(QRgb pixel) { return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245; }

} // namespace

TEST(FeedbackImage, QtCanWriteJpeg)
{
    // Later cases all need this plugin to produce their JPEG. Checking it by itself names the
    // cause when those fail together.
    EXPECT_TRUE(QImageWriter::supportedImageFormats().contains("jpeg"))
        << "Qt's JPEG image plugin (libqjpeg) is missing";
}

TEST(FeedbackImage, ShrinksToTwoThousandPixelsAndNeverGrows)
{
    struct Case {
        QSize input;
        QSize output;
    };
    // The longer side is limited to 2000 and the other follows: 4000 x 1000 is halved to 2000 x
    // 500. 3000 x 1 would give a height of 0.67 and has to stay at 1, as a side of 0 is no image.
    // 2001 x 1001 gives about 1000.5, just below the half, and ends at 1000.
    const std::vector<Case> cases = {
        {{4000, 1000}, {2000, 500}}, {{1000, 400}, {1000, 400}}, {{3000, 1}, {2000, 1}},
        {{1, 3000}, {1, 2000}},      {{2000, 2000}, {2000, 2000}}, {{2001, 1001}, {2000, 1000}},
        {{1, 1}, {1, 1}},
    };
    for (const auto &c : cases) {
        const auto image = FeedbackImage::fromImage(filled(c.input.width(), c.input.height(), Qt::darkCyan));
        ASSERT_TRUE(image) << c.input.width() << "x" << c.input.height();
        EXPECT_EQ(QSize(image->pixelWidth, image->pixelHeight), c.output);
        // The thumbnail is checked against the output size too, so the full-size original is not
        // kept in memory beside the JPEG.
        EXPECT_EQ(image->thumbnail.size(), c.output);
        EXPECT_EQ(jpegSize(image->jpeg), c.output);
        EXPECT_TRUE(image->jpeg.startsWith("\xff\xd8"));
    }
}

TEST(FeedbackImage, EveryImageIsNewAndEqualOnlyToItself)
{
    const QImage source = filled(10, 10, Qt::red);
    const auto a = FeedbackImage::fromImage(source);
    const auto b = FeedbackImage::fromImage(source);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->id.isNull());
    // Equality follows the id and not the pixels. Removing an attachment relies on this: of two
    // identical screenshots only the chosen one goes.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a, *a);
}

TEST(FeedbackImage, TransparencyBecomesWhite)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha. JPEG has no alpha, so dropping it without painting
    // on white first would turn this half black.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is passed on; the image must not be
        // used elsewhere while a painter is active on it.
        QPainter painter(&image);
        painter.fillRect(QRect(20, 0, 20, 20), QColor(0, 0, 0, 255));
    }
    const auto made = FeedbackImage::fromImage(image);
    ASSERT_TRUE(made);
    const QImage out = decoded(made->jpeg);
    ASSERT_FALSE(out.isNull());
    // Both samples lie well away from the edge at x = 20, where JPEG compression blurs black and
    // white into each other.
    EXPECT_TRUE(nearlyWhite(out.pixel(5, 10))) << qRed(out.pixel(5, 10));
    EXPECT_LT(qRed(out.pixel(35, 10)), 20);
    EXPECT_TRUE(nearlyWhite(made->thumbnail.pixel(5, 10)));
    EXPECT_FALSE(out.hasAlphaChannel());
}

TEST(FeedbackImage, ReadsTheFormatsQtReads)
{
    const QImage source = filled(300, 200, Qt::blue);
    QList<QByteArray> formats{"png", "jpeg", "bmp"};
    // WebP comes from an optional Qt plugin, so it is tried only where Qt can also write the
    // sample.
    if (QImageWriter::supportedImageFormats().contains("webp"))
        formats.push_back("webp");
    for (const QByteArray &format : formats) {
        const auto made = FeedbackImage::fromData(encode(source, format.constData()));
        ASSERT_TRUE(made) << format.constData();
        EXPECT_EQ(QSize(made->pixelWidth, made->pixelHeight), QSize(300, 200)) << format.constData();
    }
    // Raster formats outside the screenshot ones are not taken.
    FeedbackImage::Refusal refusal{};
    EXPECT_FALSE(FeedbackImage::fromData(encode(source, "ppm"), &refusal));
    EXPECT_EQ(refusal, FeedbackImage::Refusal::unreadable);
    // Built by hand because Qt reads GIF but does not write it. Three frames still give a single
    // image.
    const auto gif = FeedbackImage::fromData(gifClaiming(4, 3, 4, 3, 3));
    ASSERT_TRUE(gif);
    EXPECT_EQ(QSize(gif->pixelWidth, gif->pixelHeight), QSize(4, 3));
}

TEST(FeedbackImage, RefusesDamagedAndOversizedInputClearly)
{
    const QByteArray png = encode(noise(200, 200), "png");
    using Refusal = FeedbackImage::Refusal;
    struct Case {
        const char *name;
        QByteArray data;
        // Holds the acceptable reasons. The 0 x 0 image has two, since it may be turned down as
        // unreadable or as empty.
        std::vector<Refusal> expected;
    };
    // Byte 20 of a PNG is the first byte of its height: 8 bytes of signature, 4 of length, 4 of
    // type and 4 of width come before it. Changing it also breaks the checksum of the header. 1 x
    // 100000 holds few pixels and is refused for its length, while 7000 x 7000 comes to 49 million
    // pixels.
    const std::vector<Case> cases = {
        {"zero bytes", QByteArray(), {Refusal::unreadable}},
        {"garbage", QByteArray(4096, '\x5a'), {Refusal::unreadable}},
        {"png signature only", png.left(8), {Refusal::unreadable}},
        {"truncated png", png.left(png.size() / 2), {Refusal::unreadable}},
        {"png with a damaged header", [&] { QByteArray d = png; d[20] = char(d[20] ^ 0x55); return d; }(), {Refusal::unreadable}},
        {"png 30000 x 30000", pngClaiming(30000, 30000), {Refusal::tooLarge}},
        {"png 1 x 100000", pngClaiming(1, 100000), {Refusal::tooLarge}},
        {"png 7000 x 7000", pngClaiming(7000, 7000), {Refusal::tooLarge}},
        {"png 0 x 0", pngClaiming(0, 0), {Refusal::unreadable, Refusal::empty}},
        {"gif bomb", gifClaiming(65535, 65535, 65535, 65535, 200), {Refusal::tooLarge}},
        // A bitmap stored top-down gives the reader a negative height: it is
        // bounded by its real size before any pixel is allocated.
        {"top-down bmp 64 x 524286", bmpClaiming(64, -524286, 10), {Refusal::tooLarge}},
        {"top-down bmp 8000 x 8000", bmpClaiming(8000, -8000, 10), {Refusal::tooLarge}},
    };
    for (const auto &c : cases) {
        // Puts a bound on the work as well as on the answer: a refusal that first decoded all 200
        // frames of the GIF would give the right reason far too late.
        QElapsedTimer timer;
        timer.start();
        std::optional<Refusal> why;
        Refusal refusal{};
        const auto made = FeedbackImage::fromData(c.data, &refusal);
        EXPECT_FALSE(made) << c.name;
        if (!made)
            why = refusal;
        // Stays empty when the input was accepted. The assertion then ends the whole case, so the
        // reason is not read without a value.
        ASSERT_TRUE(why) << c.name;
        EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), *why), c.expected.end())
            << c.name << ": " << FeedbackImage::describe(*why).toStdString();
        EXPECT_FALSE(FeedbackImage::describe(*why).isEmpty());
        EXPECT_LT(timer.elapsed(), 10000) << c.name;
    }
    // A frame that claims more than its screen is cut to the screen, or refused.
    const auto cut = FeedbackImage::fromData(gifClaiming(8, 8, 65535, 65535));
    // Either outcome is accepted, but an image that does come back must have the size of the
    // screen, 8 x 8, and not the one the frame claims.
    if (cut) {
        EXPECT_EQ(QSize(cut->pixelWidth, cut->pixelHeight), QSize(8, 8));
    }

    // Every reader in the process stays under the intake's allocation limit.
    EXPECT_GT(QImageReader::allocationLimit(), 0);
    // In Qt a limit of 0 means no limit at all, so the upper bound by itself would pass with the
    // protection switched off. That is why the value is also compared with 0.
    EXPECT_LE(QImageReader::allocationLimit(), FeedbackImage::allocationLimitMB);
}

TEST(FeedbackImage, ReadsOnlyRegularFiles)
{
    TempDir dir;
    dir.write(QStringLiteral("shot.png"), encode(filled(50, 40, Qt::green), "png"));
    dir.write(QStringLiteral("empty.png"), QByteArray());
    dir.write(QStringLiteral("huge.png"), pngClaiming(30000, 30000));
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading normally blocks until something opens it for writing. Nothing
    // does here, so code that opened it that way would hang the test run.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));

    const auto made = FeedbackImage::fromFile(dir.filePath(QStringLiteral("shot.png")));
    ASSERT_TRUE(made);
    EXPECT_EQ(QSize(made->pixelWidth, made->pixelHeight), QSize(50, 40));

    using Refusal = FeedbackImage::Refusal;
    // All the names end in .png, so the refusals have to come from the kind of file or its
    // content. huge.png gives tooLarge, which shows that files meet the same size limits as bytes
    // in memory.
    for (const auto &[name, expected] : std::vector<std::pair<QString, Refusal>>{
             {QStringLiteral("empty.png"), Refusal::unreadable},
             {QStringLiteral("huge.png"), Refusal::tooLarge},
             {QStringLiteral("pipe.png"), Refusal::unreadable}, // must not wait for a writer
             {QStringLiteral("folder.png"), Refusal::unreadable},
             {QStringLiteral("missing.png"), Refusal::unreadable},
         }) {
        Refusal refusal{};
        EXPECT_FALSE(FeedbackImage::fromFile(dir.filePath(name), &refusal)) << name.toStdString();
        EXPECT_EQ(refusal, expected) << name.toStdString();
    }
}

TEST(FeedbackImage, VectorDrawingsAreRefusedAndDrawNothingOfOtherFiles)
{
    TempDir dir;
    // A private picture the drawing would pull into the uploaded screenshot.
    dir.write(QStringLiteral("private.png"), encode(filled(40, 40, Qt::red), "png"));
    // The drawing points to the picture by an absolute file address. A renderer that follows such
    // links would copy its red pixels into the screenshot, so a drawing is refused as a kind and
    // not for its content.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='40' height='40'><image width='40' height='40' xlink:href='file://"
        + QFile::encodeName(dir.filePath(QStringLiteral("private.png"))) + "'/></svg>";
    dir.write(QStringLiteral("drawing.svg"), svg);
    dir.write(QStringLiteral("drawing.png"), svg); // the name does not decide
    using Refusal = FeedbackImage::Refusal;
    Refusal refusal{};
    EXPECT_FALSE(FeedbackImage::fromData(svg, &refusal));
    EXPECT_EQ(refusal, Refusal::notRaster);
    for (const char *name : {"drawing.svg", "drawing.png"}) {
        // Reset before each file, so that notRaster left over from the one before cannot satisfy
        // the check.
        refusal = {};
        EXPECT_FALSE(FeedbackImage::fromFile(dir.filePath(QString::fromLatin1(name)), &refusal)) << name;
        EXPECT_EQ(refusal, Refusal::notRaster) << name;
    }
    EXPECT_FALSE(FeedbackImage::describe(Refusal::notRaster).isEmpty());

    // A drop of a drawing says why nothing was attached.
    Log log(dir.filePath(QStringLiteral("logs")), 2000000, 5, std::make_shared<CapturingSystemSink>());
    FeedbackAttachments attachments(log);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("drawing.svg")))});
    attachments.add(&data, QStringLiteral("drop"));
    EXPECT_TRUE(attachments.images().isEmpty());
    EXPECT_EQ(attachments.notice(), FeedbackImage::describe(Refusal::notRaster));
}

TEST(FeedbackImage, ADropOfManyImagesDecodesOnlyWhatFits)
{
    TempDir dir;
    QList<QUrl> urls;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("photo-%1.png").arg(i);
        dir.write(name, encode(filled(30, 20, Qt::red), "png"));
        urls.push_back(QUrl::fromLocalFile(dir.filePath(name)));
    }
    QMimeData data;
    data.setUrls(urls);
    Log log(dir.filePath(QStringLiteral("logs")), 2000000, 5, std::make_shared<CapturingSystemSink>());
    FeedbackAttachments attachments(log);
    // The counter runs on for the whole process and earlier cases have raised it, so only the
    // difference across the call says anything.
    int before = FeedbackImage::decodeCount();
    attachments.add(&data, QStringLiteral("drop"));
    EXPECT_EQ(attachments.images().size(), FeedbackAttachments::limit);
    // Sixty files are offered and exactly five are decoded: loading stops once the room is used
    // up, and does not decode all and then discard 55.
    EXPECT_EQ(FeedbackImage::decodeCount() - before, FeedbackAttachments::limit);
    EXPECT_EQ(attachments.notice(), QStringLiteral("Up to 5 screenshots."));

    // Full: nothing more is decoded at all.
    before = FeedbackImage::decodeCount();
    attachments.add(&data, QStringLiteral("drop"));
    EXPECT_EQ(FeedbackImage::decodeCount(), before);
    EXPECT_EQ(attachments.images().size(), FeedbackAttachments::limit);
    EXPECT_EQ(attachments.notice(), QStringLiteral("Up to 5 screenshots."));
}

TEST(FeedbackImage, ReadsPastesAndDropsByTheirRules)
{
    TempDir dir;
    dir.write(QStringLiteral("one.png"), encode(filled(30, 20, Qt::red), "png"));
    dir.write(QStringLiteral("two.jpg"), encode(filled(60, 40, Qt::blue), "jpeg"));
    dir.write(QStringLiteral("broken.png"), QByteArray("not really a png"));
    dir.write(QStringLiteral("notes.txt"), QByteArray("hello"));
    const auto file = [&](const QString &name) { return QUrl::fromLocalFile(dir.filePath(name)); };
    const QByteArray pngData = encode(filled(70, 10, Qt::yellow), "png");

    // Each sample has a size of its own, so the list of sizes tells which images were read and in
    // what order.
    struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        QList<QSize> sizes;
    };
    // Local files come before image data, and image data is read only when there are neither
    // addresses nor text beside it. Text copied from an editor may bring a picture of itself, and
    // that must not become a screenshot. A web address is not downloaded.
    const std::vector<Case> cases = {
        {"image files in order", [&](QMimeData &m) { m.setUrls({file("two.jpg"), file("one.png")}); }, {{60, 40}, {30, 20}}},
        {"one unreadable file among image data",
         [&](QMimeData &m) {
             // The broken file is skipped and the next one still read. The 70 x 10 image data
             // beside them stays out, so 30 x 20 is the only size.
             m.setUrls({file("broken.png"), file("one.png")});
             m.setData(QStringLiteral("image/png"), pngData);
         },
         {{30, 20}}},
        {"only unreadable files: nothing else is read",
         [&](QMimeData &m) {
             // Readable image data does not stand in for a file that failed; files among the data
             // settle the source even when none of them can be read.
             m.setUrls({file("broken.png")});
             m.setData(QStringLiteral("image/png"), pngData);
         },
         {}},
        {"text and image data", [&](QMimeData &m) { m.setText(QStringLiteral("hello")); m.setData(QStringLiteral("image/png"), pngData); }, {}},
        {"a text file and its path as text", [&](QMimeData &m) { m.setUrls({file("notes.txt")}); m.setText(dir.filePath("notes.txt")); }, {}},
        {"a web address", [&](QMimeData &m) { m.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))}); }, {}},
        {"image data", [&](QMimeData &m) { m.setData(QStringLiteral("image/png"), pngData); }, {{70, 10}}},
        {"damaged image data", [&](QMimeData &m) { m.setData(QStringLiteral("image/png"), pngClaiming(30000, 30000)); }, {}},
        {"an image of this process", [&](QMimeData &m) { m.setImageData(filled(9, 8, Qt::black)); }, {{9, 8}}},
        {"nothing", [](QMimeData &) {}, {}},
    };
    for (const auto &c : cases) {
        QMimeData data;
        c.fill(data);
        QList<QSize> sizes;
        for (const auto &image : FeedbackImage::images(&data))
            sizes.push_back(QSize(image.pixelWidth, image.pixelHeight));
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
    // The cast picks the overload, as a bare nullptr would fit the clipboard version too. Null
    // data gives an empty list.
    EXPECT_TRUE(FeedbackImage::images(static_cast<const QMimeData *>(nullptr)).isEmpty());

    // The clipboard is read by the same rules.
    auto *clipboardData = new QMimeData;
    clipboardData->setData(QStringLiteral("image/png"), pngData);
    // The clipboard takes ownership of the data here, so it must be neither deleted nor placed on
    // the stack.
    QGuiApplication::clipboard()->setMimeData(clipboardData);
    const auto pasted = FeedbackImage::images(QGuiApplication::clipboard());
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_EQ(QSize(pasted[0].pixelWidth, pasted[0].pixelHeight), QSize(70, 10));
    // The clipboard outlives this case, and an image left on it could be picked up by another.
    QGuiApplication::clipboard()->clear();
}

namespace {

class FeedbackAttachmentsTest : public ::testing::Test {
protected:
    void SetUp() override { log = std::make_unique<Log>(dir.filePath(QStringLiteral("logs")), 2000000, 5, std::make_shared<CapturingSystemSink>()); }

    QList<FeedbackImage> images(int count)
    {
        QList<FeedbackImage> out;
        // The images look alike but each has a new id, so the comparisons in the cases tell them
        // apart and show which ones were kept.
        for (int i = 0; i < count; ++i)
            out.push_back(*FeedbackImage::fromImage(filled(4, 4, Qt::gray)));
        return out;
    }
    QMap<QString, QString> lastAdded()
    {
        // Entries have to be in the file before it is read. The last match belongs to the latest
        // add, and an empty map stands for no entry.
        log->flush();
        const auto entries = entriesWithEvent(readLogEntries(log->currentFilePath()), QStringLiteral("feedback.screenshot_added"));
        return entries.empty() ? QMap<QString, QString>() : entries.back().fields.value_or(QMap<QString, QString>());
    }
    static QMap<QString, QString> fields(const char *source, int added, int total)
    {
        // added counts the images that were kept, not those offered, and total is the number held
        // afterwards; both are compared as text.
        return {{"source", source}, {"added", QString::number(added)}, {"total", QString::number(total)}};
    }

    TempDir dir;
    std::unique_ptr<Log> log;
};

} // namespace

TEST_F(FeedbackAttachmentsTest, AddsWhatFitsAndSaysWhenSomethingDidNot)
{
    FeedbackAttachments attachments(*log);
    const auto first = images(4);
    attachments.add(first, QStringLiteral("file"));
    EXPECT_EQ(attachments.images(), first);
    EXPECT_EQ(attachments.notice(), std::nullopt);
    EXPECT_EQ(lastAdded(), fields("file", 4, 4));

    const auto more = images(3);
    // Three are offered with room for one: the first is kept, two are dropped, and the entry says
    // 1 added and 5 in total. The notice appears because something was left out, not because the
    // list is full.
    attachments.add(more, QStringLiteral("paste"));
    ASSERT_EQ(attachments.images().size(), 5);
    EXPECT_EQ(attachments.images().last(), more.first());
    EXPECT_EQ(attachments.notice(), QStringLiteral("Up to 5 screenshots."));
    EXPECT_EQ(lastAdded(), fields("paste", 1, 5));
    EXPECT_EQ(attachments.jpegs().size(), 5);
    EXPECT_EQ(attachments.jpegs().first(), first.first().jpeg);

    attachments.add(images(1), QStringLiteral("drop"));
    EXPECT_EQ(attachments.images().size(), 5);
    EXPECT_TRUE(attachments.notice());
    // An add that keeps nothing is logged all the same, with 0 added and the total unchanged.
    EXPECT_EQ(lastAdded(), fields("drop", 0, 5));

    // An add that fits (even of nothing) clears the notice.
    attachments.add({}, QStringLiteral("paste"));
    EXPECT_EQ(attachments.notice(), std::nullopt);
    EXPECT_EQ(lastAdded(), fields("paste", 0, 5));
}

TEST_F(FeedbackAttachmentsTest, RemovingClearsTheNoticeEvenWhenNothingMatched)
{
    FeedbackAttachments attachments(*log);
    const auto five = images(5);
    attachments.add(five, QStringLiteral("file"));
    // The sixth image does not fit. It is here to raise the notice that the removals below have to
    // clear.
    attachments.add(images(1), QStringLiteral("file"));
    ASSERT_TRUE(attachments.notice());

    int imageSignals = 0;
    int noticeSignals = 0;
    // Connected after the adds, so the counters see only what the removals cause.
    QObject::connect(&attachments, &FeedbackAttachments::imagesChanged, [&] { ++imageSignals; });
    QObject::connect(&attachments, &FeedbackAttachments::noticeChanged, [&] { ++noticeSignals; });

    // A new image with the same pixels as the five but another id, so nothing matches. The list
    // stays as it is and sends no signal, while the notice goes and sends one.
    attachments.remove(images(1).first());
    EXPECT_EQ(attachments.images(), five);
    EXPECT_EQ(attachments.notice(), std::nullopt);
    EXPECT_EQ(imageSignals, 0);
    EXPECT_EQ(noticeSignals, 1);

    // Taken from the middle to show that the others keep their order, which is also the order of
    // the JPEGs.
    attachments.remove(five[2]);
    EXPECT_EQ(attachments.images(), QList<FeedbackImage>({five[0], five[1], five[3], five[4]}));
    EXPECT_EQ(imageSignals, 1);
}
