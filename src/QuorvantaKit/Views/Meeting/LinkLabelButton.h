#pragma once

#include "Views/Shared/HoverButton.h"

// The label of a place or location link: a symbol, the text cut at the tail
// on one line, and an arrow that shows only under the pointer (its room is
// kept). Secondary colour, accent under the pointer; the whole rectangle is
// the hit area.
class LinkLabelButton : public HoverButton {
    Q_OBJECT
public:
    LinkLabelButton(const QString &symbol, const QString &text, bool compact, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    // Whether the arrow is drawn now.
    bool showsArrow() const { return isHighlighted(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    qreal symbolSize() const;
    QFont textFont() const;

    QString m_symbol;
    bool m_compact;
};
