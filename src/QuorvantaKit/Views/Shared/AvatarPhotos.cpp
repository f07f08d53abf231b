/*
 * Answers photo requests at once from a hash and fills it through background loads. A miss that is
 * neither loading nor failed starts fetchPhoto(); finish() then records the photo or the failure,
 * and loaded() tells views to ask again. The hash and sets have no lock, so calls to photo() and
 * insert() belong on the thread where finish() runs.
 */
#include "Views/Shared/AvatarPhotos.h"

#include "Support/Async.h"
#include "Support/HTTP.h"
#include "Support/RasterImage.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {
// Both parameters are taken by value, so the coroutine keeps them alive while it is suspended.
QCoro::Task<std::optional<QImage>> fetchPhoto(std::shared_ptr<HTTP::Session> session, QUrl url)
{
    HTTP::Request request = HTTP::Request::get(url);
    request.maxBytes = AvatarPhotos::maxBytes;
    const HTTP::Data data = co_await session->data(std::move(request), true);
    if (data.response.status < 200 || data.response.status > 299 || data.body.isEmpty())
        co_return std::nullopt;
    // Decoded on a pool thread through the bounded raster reader: a raster
    // format only (a vector drawing may name local files or pipes), and no
    // image whose size is too large or cannot be told.
    const QByteArray body = data.body;
    QFuture<std::optional<QImage>> decoding = QtConcurrent::run([body] { return RasterImage::fromData(body); });
    co_return co_await std::move(decoding);
}
} // namespace

AvatarPhotos &AvatarPhotos::shared()
{
    static auto *photos = new AvatarPhotos(std::make_shared<HTTP::Session>());
    return *photos;
}

AvatarPhotos::AvatarPhotos(std::shared_ptr<HTTP::Session> session) : m_session(std::move(session)) {}

AvatarPhotos::~AvatarPhotos() = default;

std::optional<QImage> AvatarPhotos::photo(const QUrl &url)
{
    // Checked before the address, so a photo placed by insert() is found whatever its scheme.
    if (auto it = m_photos.constFind(url); it != m_photos.constEnd())
        return *it;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || m_failed.contains(url)
        || m_loading.contains(url))
        return std::nullopt;
    // Marked before the load starts, so repeated asks from repaints do not start a second one.
    m_loading.insert(url);
    QPointer<AvatarPhotos> self(this);
    Async::start<std::optional<QImage>>(fetchPhoto(m_session, url),
                                        [self, url](const Async::Result<std::optional<QImage>> &result) {
                                            if (!self)
                                                return;
                                            std::optional<QImage> image;
                                            if (result.value)
                                                image = *result.value;
                                            self->finish(url, std::move(image));
                                        });
    return std::nullopt;
}

void AvatarPhotos::insert(const QUrl &url, const QImage &image)
{
    finish(url, image);
}

// An empty image means failure: the address is remembered and no signal goes out.
void AvatarPhotos::finish(const QUrl &url, std::optional<QImage> image)
{
    m_loading.remove(url);
    if (!image) {
        m_failed.insert(url);
        return;
    }
    // With 200 photos held, the next one empties the hash and is stored alone; a dropped photo
    // loads again when asked for.
    if (m_photos.size() >= capacity)
        m_photos.clear();
    m_photos.insert(url, *image);
    emit loaded(url);
}
