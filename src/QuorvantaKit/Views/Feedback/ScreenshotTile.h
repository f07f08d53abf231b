#pragma once

#include "Diagnostics/FeedbackImage.h"

#include <QAbstractButton>
#include <QWidget>

// One attached screenshot in the feedback window's strip: its preview in a
// 64 × 44 rounded frame, with a remove button in the top-trailing corner
// that takes the keyboard focus like any button (Space removes).
class ScreenshotTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileWidth = 64;
    static constexpr int tileHeight = 44;
    // How far the remove button stands out of the frame, right and up.
    static constexpr int overhang = 5;

    ScreenshotTile(const FeedbackImage &image, int number, QWidget *parent = nullptr);

    const FeedbackImage &image() const { return m_image; }
    QAbstractButton *removeButton() const { return m_remove; }
    QSize sizeHint() const override;

signals:
    void removeRequested(const FeedbackImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FeedbackImage m_image;
    QAbstractButton *m_remove;
};
