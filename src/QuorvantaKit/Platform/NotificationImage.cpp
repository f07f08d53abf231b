/*
 * Turns a picture into raw pixel fields and carries them over D-Bus in both directions. The two
 * stream operators must keep the same fields in the same order, since that order makes the wire
 * signature.
 */
#include "Platform/NotificationImage.h"

#include <QDBusMetaType>

NotificationImage NotificationImage::fromImage(const QImage &image)
{
    NotificationImage made;
    if (image.isNull())
        return made;
    // This format keeps R, G, B, A byte order on any machine. A 96 x 96 picture gives a stride of
    // 384 and 36864 bytes.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    made.width = rgba.width();
    made.height = rgba.height();
    made.rowStride = static_cast<int>(rgba.bytesPerLine());
    made.hasAlpha = true;
    made.bitsPerSample = 8;
    made.channels = 4;
    // The constructor copies the pixels, so they outlive rgba.
    made.data = QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
    return made;
}

void NotificationImage::registerType()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<NotificationImage>();
        return true;
    }();
    Q_UNUSED(registered);
}

QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.data;
    argument.endStructure();
    return argument;
}
