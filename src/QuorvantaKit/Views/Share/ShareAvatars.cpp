#include "Views/Share/ShareAvatars.h"

#include "Support/Async.h"
#include "Support/HTTP.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

namespace {
QCoro::Task<QByteArray> fetch(std::shared_ptr<HTTP::Session> session, QUrl url)
{
    HTTP::Request request = HTTP::Request::get(url);
    request.maxBytes = ShareAvatars::maxBytes;
    request.timeoutSeconds = 30;
    const HTTP::Data data = co_await session->data(std::move(request), true);
    if (data.response.status < 200 || data.response.status > 299)
        co_return QByteArray();
    co_return data.body;
}

// The picture decoded no larger than the cap: a huge image is scaled while it
// is read, never decoded whole.
QImage decode(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > ShareAvatars::maxSide || size.height() > ShareAvatars::maxSide))
        reader.setScaledSize(size.scaled(ShareAvatars::maxSide, ShareAvatars::maxSide, Qt::KeepAspectRatioByExpanding));
    else if (!size.isValid())
        return {};
    return reader.read();
}
} // namespace

ShareAvatars::ShareAvatars(std::shared_ptr<HTTP::Session> session, QObject *parent) : QObject(parent), m_session(std::move(session))
{
    if (!m_session)
        m_session = std::shared_ptr<HTTP::Session>(&HTTP::session(), [](HTTP::Session *) {});
}

ShareAvatars::~ShareAvatars() = default;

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
    QPointer<ShareAvatars> self(this);
    Async::start<QByteArray>(fetch(m_session, url), [self, url](const Async::Result<QByteArray> &result) {
        if (self)
            self->finish(url, result.value ? *result.value : QByteArray());
    });
    return std::nullopt;
}

void ShareAvatars::insert(const QUrl &url, const QImage &image)
{
    m_pending.remove(url);
    m_pictures.insert(url, image);
    emit arrived(url);
}

void ShareAvatars::finish(const QUrl &url, const QByteArray &data)
{
    m_pending.remove(url);
    const QImage image = data.isEmpty() ? QImage() : decode(data);
    if (image.isNull()) {
        m_failed.insert(url);
        return;
    }
    m_pictures.insert(url, image);
    emit arrived(url);
}
