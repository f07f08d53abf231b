#pragma once

#include <QWidget>

class QVariantAnimation;

// A sentence drawn as grey bars in the shape of its words (unreadable), that
// pulses between two opacities while visible; it rests at the brighter one
// when the desktop asks for reduced motion.
class LoadingPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit LoadingPlaceholder(const QString &text, QWidget *parent = nullptr);

    qreal opacity() const { return m_opacity; }
    bool isPulsing() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();
    // The bars of the words, laid out at `width`.
    QList<QRectF> bars(qreal width) const;

    QString m_text;
    qreal m_opacity;
    QVariantAnimation *m_pulse;
};
