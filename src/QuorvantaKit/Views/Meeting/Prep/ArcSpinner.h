#pragma once

#include <QWidget>

class QVariantAnimation;

// A small indeterminate activity indicator: an arc that turns while the
// widget is visible; at rest (a still arc) under reduced motion.
class ArcSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ArcSpinner(qreal side = 12, QWidget *parent = nullptr);

    bool isTurning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();

    qreal m_side;
    qreal m_angle = 0;
    QVariantAnimation *m_turn;
};
