#pragma once

#include "Diagnostics/FeedbackImage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Log;
class QMimeData;

// The screenshots attached to one feedback message, at most five, in the
// order they were added, with the notice shown after an add that did not fit.
// One per feedback window, dropped with it; main thread only.
class FeedbackAttachments : public QObject {
    Q_OBJECT
public:
    static constexpr int limit = 5;

    explicit FeedbackAttachments(QObject *parent = nullptr);
    FeedbackAttachments(Log &log, QObject *parent = nullptr);

    const QList<FeedbackImage> &images() const { return m_images; }
    const std::optional<QString> &notice() const { return m_notice; }
    // The JPEG data in display order, as the feedback is sent.
    QList<QByteArray> jpegs() const;

    // Appends what fits; source is "paste", "drop" or "file".
    void add(const QList<FeedbackImage> &images, const QString &source);
    // Appends what a paste or drop offers, decoding no more images than fit;
    // the notice says when more were offered or a vector drawing was refused.
    void add(const QMimeData *data, const QString &source);
    // Appends what fits of images decoded by the caller (who stopped at the
    // room left and says whether more were offered).
    void add(const FeedbackImage::Offer &offer, const QString &source);
    // How many more fit.
    qsizetype room() const { return m_images.size() < limit ? limit - m_images.size() : 0; }
    // Drops every entry with the image's id and clears the notice.
    void remove(const FeedbackImage &image);

signals:
    void imagesChanged();
    void noticeChanged();

private:
    void append(const QList<FeedbackImage> &images, const QString &source, bool overLimit, bool refusedVector);
    void setNotice(std::optional<QString> notice);

    Log *m_log;
    QList<FeedbackImage> m_images;
    std::optional<QString> m_notice;
};
