#pragma once

#include <QWidget>

class QVariantAnimation;

// The small indeterminate progress spinner: twelve spokes fading round. It
// turns only while shown and stands still (one fixed frame) when the desktop
// asks for reduced motion.
class MiniSpinner : public QWidget {
    Q_OBJECT
public:
    explicit MiniSpinner(qreal side = 12, QWidget *parent = nullptr);

    bool isSpinning() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();

    qreal m_side;
    int m_step = 0;
    QVariantAnimation *m_turn;
};
