#pragma once

#include "Support/RasterImage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class QClipboard;
class QMimeData;

// One screenshot attached to a feedback message: a raster image (PNG, JPEG,
// GIF, BMP or WebP; never a vector drawing, which may pull in other files),
// redrawn on white at most 2,000 pixels on its longer side and encoded
// as JPEG (quality 0.82), with the scaled bitmap as its preview. Equal when
// the ids are equal. Making one is a pure function of its input and may run
// on any thread; memory stays bounded whatever the input claims to be.
struct FeedbackImage {
    Q_DECLARE_TR_FUNCTIONS(FeedbackImage)
public:
    static constexpr int maxSide = 2000;
    static constexpr int jpegQuality = 82;
    // Inputs larger than this, or whose size cannot be told, are refused
    // before they are decoded.
    static constexpr int maxSourceSide = RasterImage::maxSide;
    static constexpr qint64 maxSourcePixels = RasterImage::maxPixels;

    // Why an input gave no screenshot.
    enum class Refusal { unreadable, tooLarge, empty, encodingFailed, notRaster };
    // The user-visible text of a refusal.
    static QString describe(Refusal refusal);

    QUuid id;
    QByteArray jpeg;
    QImage thumbnail; // the scaled bitmap, its size equal to the encoded size
    int pixelWidth = 0;
    int pixelHeight = 0;

    bool operator==(const FeedbackImage &other) const { return id == other.id; }

    // From an image in memory.
    static std::optional<FeedbackImage> fromImage(const QImage &image, Refusal *refusal = nullptr);
    // From encoded image data of a raster format (first frame of an animation).
    static std::optional<FeedbackImage> fromData(const QByteArray &data, Refusal *refusal = nullptr);
    // From an image file; only regular files are read.
    static std::optional<FeedbackImage> fromFile(const QString &path, Refusal *refusal = nullptr);

    // What a paste or drop gave.
    struct Offer {
        QList<FeedbackImage> images;
        // More images were offered than `limit`: those past it were not decoded.
        bool overLimit = false;
        // An image was refused for being a vector drawing.
        bool refusedVector = false;
    };

    // The screenshots a paste or drop offers, at most `limit` of them, decoded
    // one by one until that many are had: its local image files, when it names
    // any (the unreadable ones skipped); else none when it holds text; else its
    // image data; else none.
    static Offer offered(const QMimeData *data, qsizetype limit);

    // The image data of a paste or drop that names no files and holds no
    // text, copied out of it so that it can be decoded on another thread:
    // the bytes of the first image format (PNG first) whose content names an
    // image, else an image this process put there. Decodes nothing.
    struct Held {
        QByteArray encoded;
        QImage image;

        bool isEmpty() const { return encoded.isEmpty() && image.isNull(); }
    };
    static Held held(const QMimeData *data);
    // The screenshot of held data (at most one); any thread.
    static Offer offered(const Held &held);
    static QList<FeedbackImage> images(const QMimeData *data, qsizetype limit = 5);
    static QList<FeedbackImage> images(const QClipboard *clipboard, qsizetype limit = 5);

    // Decodes started since launch (a cap must hold before decoding, not after).
    static int decodeCount();

    // The reader's allocation limit set for every image intake, in megabytes.
    static constexpr int allocationLimitMB = RasterImage::allocationLimitMB;
};
