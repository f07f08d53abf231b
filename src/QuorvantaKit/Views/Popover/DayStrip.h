#pragma once

#include "Models/Meeting.h"
#include "Presentation/BriefButtonState.h"

#include <QWidget>

#include <optional>
#include <vector>

class BriefIconButton;
class QHBoxLayout;
class QLabel;

// The one-line strip at the top of a day's agenda: the meeting-count caption,
// the daily-brief button, chips of the first two all-day events and "+N" for
// the rest, all at the leading edge. It lays out what it is given.
class DayStrip : public QWidget {
    Q_OBJECT
public:
    DayStrip(std::vector<Meeting> allDay, std::optional<QString> countLabel, std::optional<BriefButtonState> brief,
             QWidget *parent = nullptr);

    // Rebuilds the strip for new values (the agenda's redraw).
    void setContent(std::vector<Meeting> allDay, std::optional<QString> countLabel,
                    std::optional<BriefButtonState> brief);

    BriefIconButton *briefButton() const { return m_brief; }
    // The chips' titles, in order.
    QStringList chipTitles() const;
    // The "+N" text; empty when every all-day event has a chip.
    QString moreText() const;

private:
    void clear();
    void colourMore();

    QHBoxLayout *m_row;
    BriefIconButton *m_brief = nullptr;
    QLabel *m_more = nullptr;
    QList<QWidget *> m_chips;
};
