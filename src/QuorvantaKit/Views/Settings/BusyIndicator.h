#pragma once

#include <QWidget>

class QVariantAnimation;

// The small indeterminate progress indicator of a settings row: an arc that
// turns while the indicator is on screen, and stands still when the desktop
// asks for reduced motion.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(const QString &accessibleName, QWidget *parent = nullptr);

    bool isTurning() const;

    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTurning();

    QVariantAnimation *m_turn;
};
