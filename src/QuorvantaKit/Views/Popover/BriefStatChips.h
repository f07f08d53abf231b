#pragma once

#include "Presentation/MorningBriefCardContent.h"
#include "Services/AI/DayStats.h"

#include <QWidget>

// The day's numbers on the brief card as small chips in one row. Of the two
// rows on offer, the first that fits the width is shown: the one that may hold
// the free-window chip, else the one without it (also when neither fits).
class BriefStatChips : public QWidget {
    Q_OBJECT
public:
    explicit BriefStatChips(DayStats stats, QWidget *parent = nullptr);

    // The chips shown at the current width.
    QList<MorningBriefCardContent::Chip> shownChips() const;
    // The natural width of a row.
    qreal rowWidth(bool includeFree) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool fitsFreeRow() const;
    void describe();

    DayStats m_stats;
};
