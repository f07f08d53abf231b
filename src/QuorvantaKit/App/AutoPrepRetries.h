#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <map>
#include <optional>

// The retry book of automatic prep notes, keyed by a meeting's alert key (so
// a meeting moved to another start counts as a new one). A failure that may
// pass by itself is tried again: once, after two minutes, when the network
// was up; with a growing wait (2, 4, 8, 16, then 30 minutes) and without
// limit while the network is down. Failures that will not pass are not
// retried. A plain value: the model owns one and changes it in place.
struct AutoPrepRetries {
    static constexpr qint64 onlineDelaySeconds = 120;
    static constexpr qint64 firstOfflineDelaySeconds = 120;
    static constexpr qint64 maxOfflineDelaySeconds = 1800;

    // Alert key to the time of its next retry.
    std::map<QString, QDateTime> due;
    // Alert keys that have had their one retry after an online failure.
    QSet<QString> used;
    // Alert key to the number of offline failures in a row.
    std::map<QString, int> offlineStreak;

    bool operator==(const AutoPrepRetries &) const = default;

    // Books a failed automatic generation: the time of the retry, or none
    // when the failure gets none.
    std::optional<QDateTime> failed(const QString &key, const std::exception_ptr &error, const QDateTime &now);
    // Removes and returns the keys whose retry time has come, in ascending order.
    QStringList takeDue(const QDateTime &now);
    // Makes every pending retry come no later than `date` and forgets the offline streaks.
    void bringForward(const QDateTime &date);
    // Forgets every key not in `keys`.
    void reset(const QSet<QString> &keys);
    // Forgets the pending retry and the offline streak of a key (its one online retry stays used).
    void forget(const QString &key);

    // Whether a failure may pass by itself: a server answer of 500 or more
    // from the AI server or any HTTP service, or a transport failure of the
    // network (timed out, connection lost, no connection, host not found or
    // unreachable, name lookup failed). The error itself is tested, not its causes.
    static bool isTransient(const std::exception_ptr &error);
};
