#pragma once

#include "Models/MeetingProvider.h"

#include <QWidget>

// The badge of a meeting's video service: a rounded square in the brand
// colour with the service's letter or symbol in white (inverted: white square,
// brand-coloured mark). A service without a brand colour shows only a video
// symbol in the foreground colour.
class ProviderBadge : public QWidget {
    Q_OBJECT
public:
    ProviderBadge(MeetingProvider provider, qreal size, bool inverted = false, QWidget *parent = nullptr);

    MeetingProvider provider() const { return m_provider; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the badge of side `size` centred in `box`; `foreground` colours
    // the bare symbol of a service without a brand colour.
    static void paint(QPainter &painter, MeetingProvider provider, const QRectF &box, qreal size, bool inverted,
                      const QColor &foreground);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MeetingProvider m_provider;
    qreal m_size;
    bool m_inverted;
};
