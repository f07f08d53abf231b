#pragma once

#include "Models/Meeting.h"

#include <QDateTime>
#include <QString>

#include <vector>

class AppModel;

// What the popup's agenda asks of the model on the user's behalf, with the
// log lines that go with it: retrying a failed load, making a day's brief
// again and closing a brief card.
class AgendaActions {
public:
    explicit AgendaActions(AppModel &model) : m_model(model) {}

    // Logs the retry and reloads the displayed day (today: a refresh).
    void retryLoad() const;
    // Logs the tap and makes the brief of the day again from these meetings.
    void regenerateBrief(const QDateTime &day, int dayOffset, const std::vector<Meeting> &meetings) const;
    // Closes the day's card and marks today's brief seen.
    void dismissBrief(const QDateTime &day, const QString &dayKey) const;

private:
    AppModel &m_model;
};
