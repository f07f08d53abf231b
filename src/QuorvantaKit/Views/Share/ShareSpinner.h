#pragma once

#include <QWidget>

class QVariantAnimation;

// The small progress indicator of the share window: an arc that turns while
// it is visible, and stands still when the desktop asks for reduced motion.
class ShareSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit ShareSpinner(int side = 16, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();

    int m_side;
    qreal m_angle = 0;
    QVariantAnimation *m_turn = nullptr;
};
