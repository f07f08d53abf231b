#pragma once

#include "Views/Shared/HoverButton.h"

#include <QColor>

#include <optional>

class ClampedText;

// The clickable beginning of a prep note: optionally the AI mark, then up to
// two lines of text; with `background`, on a soft rounded panel with an
// inset. The whole rectangle is the hit area.
class PrepNoteLabelButton : public HoverButton {
    Q_OBJECT
public:
    PrepNoteLabelButton(const QString &text, std::optional<qreal> markSize, int inset, bool background,
                        std::optional<QColor> textColor, QWidget *parent = nullptr);

    ClampedText *label() const { return m_label; }
    std::optional<qreal> markSize() const { return m_markSize; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    qreal textX() const;

    ClampedText *m_label;
    std::optional<qreal> m_markSize;
    int m_inset;
    bool m_background;
};
