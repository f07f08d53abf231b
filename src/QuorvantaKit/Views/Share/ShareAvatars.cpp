/*
 * Answers a request for a picture at once, from the cache or with nothing, and in the second case
 * starts one background fetch whose end is announced by a signal. An address sits in the pending
 * set while its fetch runs, then moves to the pictures or to the failed set, and being in any of
 * the three stops another fetch. The download is awaited and the decoding handed to a pool thread.
 */
#include "Views/Share/ShareAvatars.h"

#include "Support/Async.h"
#include "Support/HTTP.h"
#include "Support/RasterImage.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {
QCoro::Task<QImage> fetchAvatar(std::shared_ptr<HTTP::Session> session, QUrl url)
{
    HTTP::Request request = HTTP::Request::get(url);
    request.maxBytes = ShareAvatars::maxBytes;
    request.timeoutSeconds = 30;
    const HTTP::Data data = co_await session->data(std::move(request), true);
    // A status outside 200 to 299 or an empty body becomes a null image, which finish() files as a
    // failure.
    if (data.response.status < 200 || data.response.status > 299 || data.body.isEmpty())
        co_return QImage();
    // Decoded on a pool thread: the main thread never waits on a picture.
    const QByteArray body = data.body;
    QFuture<QImage> decoding = QtConcurrent::run([body] { return ShareAvatars::decoded(body); });
    co_return co_await std::move(decoding);
}
} // namespace

ShareAvatars::ShareAvatars(std::shared_ptr<HTTP::Session> session, QObject *parent) : QObject(parent), m_session(std::move(session))
{
    // The empty deleter keeps the pointer from destroying the app's session, which this object
    // doesn't own.
    if (!m_session)
        m_session = std::shared_ptr<HTTP::Session>(&HTTP::session(), [](HTTP::Session *) {});
}

ShareAvatars::~ShareAvatars() = default;

QImage ShareAvatars::decoded(const QByteArray &data)
{
    // Through the bounded raster reader: a raster format only (a vector
    // drawing may name local files or pipes), and a large picture scaled
    // while it is read, never decoded whole.
    return RasterImage::fromData(data, nullptr, maxSide).value_or(QImage());
}

bool ShareAvatars::isFetchable(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

std::optional<QImage> ShareAvatars::picture(const QUrl &url)
{
    if (auto it = m_pictures.constFind(url); it != m_pictures.constEnd())
        return *it;
    if (!isFetchable(url) || m_failed.contains(url) || m_pending.contains(url))
        return std::nullopt;
    m_pending.insert(url);
    ++m_fetches;
    // The fetch can outlast this object, so its callback holds a weak pointer and drops the result
    // when the window has gone.
    QPointer<ShareAvatars> self(this);
    Async::start<QImage>(fetchAvatar(m_session, url), [self, url](const Async::Result<QImage> &result) {
        if (self)
            self->finish(url, result.value ? *result.value : QImage());
    });
    return std::nullopt;
}

void ShareAvatars::insert(const QUrl &url, const QImage &image)
{
    m_pending.remove(url);
    // An earlier failure of the same address doesn't matter, since picture() looks here first.
    m_pictures.insert(url, image);
    emit arrived(url);
}

void ShareAvatars::finish(const QUrl &url, const QImage &image)
{
    m_pending.remove(url);
    // No signal goes out for a failure, so whoever asked keeps showing what it had.
    if (image.isNull()) {
        m_failed.insert(url);
        return;
    }
    m_pictures.insert(url, image);
    emit arrived(url);
}
