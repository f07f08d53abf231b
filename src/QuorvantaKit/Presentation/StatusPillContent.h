#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

// The caption of the current or next meeting: "Now" while live, else the
// time to its start in whole minutes rounded up.
class StatusPillContent {
    Q_DECLARE_TR_FUNCTIONS(StatusPill)
public:
    // The minutes from `now` to `start`, rounded up (negative once started).
    static qint64 minutesUntil(const QDateTime &start, const QDateTime &now);
    static QString label(const QDateTime &start, const QDateTime &now, bool isLive);
};
