#pragma once

#include "Distribution/UpdateTiming.h"
#include "Models/Meeting.h"
#include "App/PrepState.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// Whether a downloaded update may restart the app now. The first reason that
// holds wins: a meeting from 900 s before its start until its end (all-day
// and declined meetings never count), the popup open, work in progress,
// input within the last 120 s; otherwise none.
namespace RestartBlocker {

inline constexpr qint64 meetingLeadSeconds = 900;
inline constexpr double idleSeconds = 120;

struct State {
    QDateTime now;
    std::vector<Meeting> meetings;
    // Seconds since the last input of any kind; none when the desktop cannot tell (counts as idle).
    std::optional<double> idle;
    bool popoverShown = false;
    bool busy = false;
};

std::optional<UpdateTiming::Blocker> decide(const State &state);

// A prep note loading, the daily brief of today's key being made, or a search answer loading.
bool isBusy(const QMap<QString, PrepState> &prep, const QSet<QString> &briefGeneratingDays, const QString &todayKey,
            bool searchAnswerLoading);

} // namespace RestartBlocker
