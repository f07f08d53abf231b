#pragma once

#include <QDateTime>
#include <QStringList>
#include <QWidget>

// A gap between two meetings in the day list: the time it starts, a cup and a
// dashed pill "Free · 1 hr 30 min · until 2:00 PM". No click, no hover.
class FreeTimeRow : public QWidget {
    Q_OBJECT
public:
    FreeTimeRow(const QDateTime &start, const QDateTime &end, QWidget *parent = nullptr);

    // The pill's texts in order: "Free", "·", the length, "·", "until …".
    QStringList pillTexts() const { return m_texts; }
    // The pill's rectangle in the row.
    QRect pillRect() const;

private:
    QStringList m_texts;
    QWidget *m_pill;
};
