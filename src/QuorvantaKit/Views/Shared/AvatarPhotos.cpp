#include "Views/Shared/AvatarPhotos.h"

#include "Support/Async.h"
#include "Support/HTTP.h"

#include <QPointer>

namespace {
QCoro::Task<QByteArray> fetch(std::shared_ptr<HTTP::Session> session, QUrl url)
{
    HTTP::Request request = HTTP::Request::get(url);
    request.maxBytes = 2 * 1024 * 1024;
    const HTTP::Data data = co_await session->data(std::move(request), true);
    if (data.response.status < 200 || data.response.status > 299)
        co_return QByteArray();
    co_return data.body;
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
    if (auto it = m_photos.constFind(url); it != m_photos.constEnd())
        return *it;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || m_failed.contains(url)
        || m_loading.contains(url))
        return std::nullopt;
    m_loading.insert(url);
    QPointer<AvatarPhotos> self(this);
    Async::start<QByteArray>(fetch(m_session, url), [self, url](const Async::Result<QByteArray> &result) {
        if (!self)
            return;
        QImage image;
        if (result.value && !result.value->isEmpty())
            image.loadFromData(*result.value);
        self->finish(url, image.isNull() ? std::nullopt : std::optional<QImage>(image));
    });
    return std::nullopt;
}

void AvatarPhotos::insert(const QUrl &url, const QImage &image)
{
    finish(url, image);
}

void AvatarPhotos::finish(const QUrl &url, std::optional<QImage> image)
{
    m_loading.remove(url);
    if (!image) {
        m_failed.insert(url);
        return;
    }
    if (m_photos.size() >= capacity)
        m_photos.clear();
    m_photos.insert(url, *image);
    emit loaded(url);
}
