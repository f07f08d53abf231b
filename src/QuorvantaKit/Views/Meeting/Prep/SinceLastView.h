#pragma once

#include "Services/AI/PrepNote.h"

#include <QWidget>

class QLabel;

// The "since last time" recap of a recurring meeting inside a ready prep
// note: a teal heading with the previous occurrence's date, the recap as
// selectable text, on a faint teal panel with an accent bar at the leading edge.
class SinceLastView : public QWidget {
    Q_OBJECT
public:
    explicit SinceLastView(const PrepNote::SinceLast &since, QWidget *parent = nullptr);

    void setSince(const PrepNote::SinceLast &since);
    // "· May 2": the heading's date, abbreviated month and day in the locale.
    static QString dateText(const QDateTime &previousDate, const QLocale &locale = QLocale());
    QLabel *recap() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    PrepNote::SinceLast m_since;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_date;
    QLabel *m_text;
};
