#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <memory>
#include <optional>

namespace HTTP {
class Session;
}

// The attendee photos the avatars show, loaded once per address over http(s)
// in the background, decoded off the main thread (raster formats only, within
// the bounds of RasterImage) and kept for the process (the whole cache is
// emptied when it passes its limit). A photo that fails to load or decode is
// not asked for again.
class AvatarPhotos final : public QObject {
    Q_OBJECT
public:
    static AvatarPhotos &shared();
    explicit AvatarPhotos(std::shared_ptr<HTTP::Session> session);
    ~AvatarPhotos() override;

    // The loaded photo, or none while it loads, after a failure, or for an
    // address that is not http(s); the first ask starts the load.
    std::optional<QImage> photo(const QUrl &url);
    // Puts a photo in place (fixtures and screenshots).
    void insert(const QUrl &url, const QImage &image);

    static constexpr int capacity = 200;
    // The largest photo answer read, in bytes.
    static constexpr qint64 maxBytes = 2 * 1024 * 1024;

signals:
    void loaded(const QUrl &url);

private:
    void finish(const QUrl &url, std::optional<QImage> image);

    std::shared_ptr<HTTP::Session> m_session;
    QHash<QUrl, QImage> m_photos;
    QSet<QUrl> m_loading;
    QSet<QUrl> m_failed;
};
