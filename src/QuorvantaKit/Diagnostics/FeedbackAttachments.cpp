/*
 * Keeps the screenshots of one feedback message within the limit and tells listeners when the list
 * or its notice changes. The three add() overloads differ in who decodes and who counts, but all
 * end in append(), which alone enlarges the list, picks the notice and writes the log entry. The
 * remaining room is worked out from the current list each time, so no separate counter can drift.
 */
#include "Diagnostics/FeedbackAttachments.h"

#include "Support/Log.h"

#include <algorithm>

FeedbackAttachments::FeedbackAttachments(QObject *parent) : FeedbackAttachments(Log::shared(), parent) {}

FeedbackAttachments::FeedbackAttachments(Log &log, QObject *parent) : QObject(parent), m_log(&log) {}

QList<QByteArray> FeedbackAttachments::jpegs() const
{
    QList<QByteArray> out;
    out.reserve(m_images.size());
    for (const auto &image : m_images)
        out.push_back(image.jpeg);
    return out;
}

void FeedbackAttachments::add(const QList<FeedbackImage> &images, const QString &source)
{
    // With 3 images held and 4 given, the room is 2: two are appended and the limit notice
    // appears.
    const qsizetype room = m_images.size() <= limit ? limit - m_images.size() : 0;
    append(images, source, images.size() > room, false);
}

void FeedbackAttachments::add(const QMimeData *data, const QString &source)
{
    const qsizetype room = m_images.size() <= limit ? limit - m_images.size() : 0;
    // The room is passed on as the decoding limit, so surplus files are not read.
    const FeedbackImage::Offer offer = FeedbackImage::offered(data, room);
    append(offer.images, source, offer.overLimit, offer.refusedVector);
}

void FeedbackAttachments::add(const FeedbackImage::Offer &offer, const QString &source)
{
    // The caller may have decoded against an older count, so the size is compared again with the
    // room left now.
    append(offer.images, source, offer.overLimit || offer.images.size() > room(), offer.refusedVector);
}

void FeedbackAttachments::append(const QList<FeedbackImage> &images, const QString &source, bool overLimit,
                                 bool refusedVector)
{
    const qsizetype count = m_images.size();
    const qsizetype room = count <= limit ? limit - count : 0;
    const qsizetype added = std::min(room, images.size());
    for (qsizetype i = 0; i < added; ++i)
        m_images.push_back(images.at(i));
    if (added > 0)
        emit imagesChanged();
    // The limit outranks a refused vector drawing, and an add without either problem clears the
    // earlier notice.
    if (overLimit)
        setNotice(tr("Up to %1 screenshots.").arg(limit));
    else if (refusedVector)
        setNotice(FeedbackImage::describe(FeedbackImage::Refusal::notRaster));
    else
        setNotice(std::nullopt);
    // Written even when nothing fitted; "added" is then 0.
    m_log->write(Log::Level::info, Log::Category::ui, QStringLiteral("feedback.screenshot_added"), std::nullopt,
                 {{QStringLiteral("source"), source},
                  {QStringLiteral("added"), static_cast<qint64>(added)},
                  {QStringLiteral("total"), static_cast<qint64>(m_images.size())}});
}

void FeedbackAttachments::remove(const FeedbackImage &image)
{
    const auto removed = m_images.removeIf([&](const FeedbackImage &entry) { return entry.id == image.id; });
    if (removed > 0)
        emit imagesChanged();
    setNotice(std::nullopt);
}

void FeedbackAttachments::setNotice(std::optional<QString> notice)
{
    // An unchanged notice emits nothing, so listeners hear real changes only.
    if (notice == m_notice)
        return;
    m_notice = std::move(notice);
    emit noticeChanged();
}
