#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QMetaType>

// A notification's own image, as the "image-data" hint carries it,
// (iiibiiay): width, height, bytes per row, whether it has alpha, bits per
// sample, samples per pixel, and the pixels as R, G, B, A bytes, not
// premultiplied.
struct NotificationImage {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;

    bool operator==(const NotificationImage &) const = default;
    bool isNull() const { return width <= 0 || height <= 0; }

    static NotificationImage fromImage(const QImage &image);

    // Makes the record known to QtDBus; called before the first hint is sent.
    static void registerType();
};

Q_DECLARE_METATYPE(NotificationImage)

QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &image);
const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &image);
