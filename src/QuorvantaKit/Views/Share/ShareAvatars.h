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

// The colleagues' pictures of one share window, fetched in the background
// through the app's HTTP layer and kept while the window lives. Only https
// addresses are fetched, a picture may be at most maxBytes of a raster format
// (decoded off the main thread within the bounds of RasterImage), and a
// decoded picture is kept no larger than maxSide on its shorter side. One
// that fails is not asked for again; its kind icon stands in for good.
class ShareAvatars final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxBytes = 512 * 1024;
    static constexpr int maxSide = 128;

    // The app's shared session when none is given.
    explicit ShareAvatars(std::shared_ptr<HTTP::Session> session = {}, QObject *parent = nullptr);
    ~ShareAvatars() override;

    // The picture when it has arrived; the first ask starts its fetch.
    std::optional<QImage> picture(const QUrl &url);
    // Puts a picture in place (fixtures and screenshots).
    void insert(const QUrl &url, const QImage &image);
    // Fetches started so far (every address at most once).
    int fetchCount() const { return m_fetches; }

    static bool isFetchable(const QUrl &url);
    // A fetched picture's bytes decoded as it is kept (null when refused); any thread.
    static QImage decoded(const QByteArray &data);

signals:
    void arrived(const QUrl &url);

private:
    void finish(const QUrl &url, const QImage &image);

    std::shared_ptr<HTTP::Session> m_session;
    QHash<QUrl, QImage> m_pictures;
    QSet<QUrl> m_pending;
    QSet<QUrl> m_failed;
    int m_fetches = 0;
};
