#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// The AI service's mark: two overlapping four-pointed stars in the largest
// square that fits, in the foreground colour (the label colour unless set).
class KavriMark : public QWidget {
    Q_OBJECT
public:
    explicit KavriMark(bool layered = true, qreal curve = 0.3, QWidget *parent = nullptr);

    void setColor(std::optional<QColor> color);
    QSize sizeHint() const override { return {16, 16}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

    // Draws the mark in the largest square of `rect`.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &color, bool layered, qreal curve = 0.3);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_layered;
    qreal m_curve;
    std::optional<QColor> m_color;
};
