#pragma once

#include <QWidget>

class QVariantAnimation;

// A small indeterminate progress indicator: an arc that turns while it is on
// screen, and rests when the desktop asks for reduced motion.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(qreal side, QWidget *parent = nullptr);

    bool isSpinning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateSpin();

    qreal m_side;
    QVariantAnimation *m_spin;
};
