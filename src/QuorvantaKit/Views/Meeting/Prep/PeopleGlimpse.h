#pragma once

#include "App/BriefItem.h"
#include "Views/Shared/HoverButton.h"

class PersonBriefRow;

// The third person of a folded people list: the top 26 points of their row,
// fading out downwards. The row itself takes no input; a click (or Return /
// Space) anywhere on the glimpse asks for the whole list.
class PeopleGlimpse : public HoverButton {
    Q_OBJECT
public:
    PeopleGlimpse(const BriefItem &person, int total, QWidget *parent = nullptr);

    PersonBriefRow *row() const { return m_row; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    PersonBriefRow *m_row;
};
