#pragma once

#include <QWidget>

class QVariantAnimation;

// The app's one small indeterminate progress indicator, drawn as twelve
// spokes fading round or as an arc turning on a faint ring. It turns only
// while shown and stands still (its first frame) when the desktop asks for
// reduced motion. Its accessible name is "Loading" unless the caller names
// what it waits for.
class MiniSpinner : public QWidget {
    Q_OBJECT
public:
    enum class Shape { spokes, arc };

    explicit MiniSpinner(qreal side = 12, QWidget *parent = nullptr);
    MiniSpinner(qreal side, Shape shape, const QString &accessibleName = {}, QWidget *parent = nullptr);

    Shape shape() const { return m_shape; }
    void setShape(Shape shape);
    bool isSpinning() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();
    void paintSpokes(QPainter &painter) const;
    void paintArc(QPainter &painter) const;

    qreal m_side;
    Shape m_shape = Shape::spokes;
    // How far round the current turn is, from 0 to 1.
    qreal m_phase = 0;
    QVariantAnimation *m_turn;
};
