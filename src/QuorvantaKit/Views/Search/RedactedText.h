#pragma once

#include <QWidget>

class QVariantAnimation;

// A text drawn as a placeholder: rounded grey bars in the shape of its wrapped
// lines instead of readable words, for content still on its way. Its opacity
// pulses between 0.35 and 0.8 while it is on screen; when the desktop asks
// for reduced motion it rests at 0.8.
class RedactedText : public QWidget {
    Q_OBJECT
public:
    explicit RedactedText(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The opacity drawn now.
    qreal opacity() const;
    bool isPulsing() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updatePulse();

    QString m_text;
    QVariantAnimation *m_pulse;
};
