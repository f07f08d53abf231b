#pragma once

#include <QDateTime>
#include <QWidget>

class QVariantAnimation;

// The live-or-countdown caption of a meeting: "Now" in the live green with a
// dot whose ring keeps growing and fading (still when the desktop asks for
// reduced motion), else "In 5 min" and the like in the accent colour.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QDateTime &start, const QDateTime &now, bool isLive, QWidget *parent = nullptr);
    ~StatusPill() override;

    void setNow(const QDateTime &now);
    void setLive(bool isLive);
    // Everything the caption is made from at once: a meeting that moved
    // brings its new start along with the clock.
    void setTimes(const QDateTime &start, const QDateTime &now, bool isLive);
    QString text() const;
    // Whether the ring's animation runs now.
    bool isPulsing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void updatePulse();

    QDateTime m_start;
    QDateTime m_now;
    bool m_isLive;
    QVariantAnimation *m_pulse;
};
