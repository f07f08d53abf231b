#pragma once

#include "Presentation/Theme.h"

#include <QWidget>

// A white symbol (or the drawn AI mark) on a rounded square filled with a
// gradient of the tint.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const QString &symbol, Theme::Color tint, qreal size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    Theme::Color tint() const { return m_tint; }
    qreal side() const { return m_size; }

    // Draws a tile into `box` (its side is the tile's size); the avatar's badge uses it too.
    static void paint(QPainter &painter, const QRectF &box, const QString &symbol, const QColor &tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    Theme::Color m_tint;
    qreal m_size;
};
