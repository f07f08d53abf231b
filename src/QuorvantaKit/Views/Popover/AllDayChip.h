#pragma once

#include <QWidget>

// An all-day event of the day strip: its title on one line in a faint capsule.
class AllDayChip : public QWidget {
    Q_OBJECT
public:
    explicit AllDayChip(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // The title as drawn at the chip's width, cut with "…" when short of room.
    QString shownTitle() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};
