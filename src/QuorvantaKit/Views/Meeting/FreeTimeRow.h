#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>

class FreeTimePill;

// A gap between two meetings in the day list: the time it starts, a cup and a
// dashed pill "Free · 1 hr 30 min · until 2:00 PM". No click, no hover.
class FreeTimeRow : public QWidget {
    Q_OBJECT
public:
    // The times are told in `zone`.
    FreeTimeRow(const QDateTime &start, const QDateTime &end, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                QWidget *parent = nullptr);

    // The pill's texts in order: "Free", "·", the length, "·", "until …".
    QStringList pillTexts() const { return m_texts; }
    // The pill's rectangle in the row.
    QRect pillRect() const;
    FreeTimePill *pill() const { return m_pill; }

private:
    QStringList m_texts;
    FreeTimePill *m_pill;
};
