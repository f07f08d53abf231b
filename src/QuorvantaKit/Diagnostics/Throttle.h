#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <mutex>

// Lets one pass per key through every interval. A refused key does not move
// the time of its last pass. Safe to use from any thread.
class Throttle {
public:
    explicit Throttle(double intervalSeconds) : m_interval(intervalSeconds) {}

    bool allow(const QString &key, const QDateTime &now);
    double interval() const { return m_interval; }

private:
    double m_interval;
    QMap<QString, QDateTime> m_last;
    std::mutex m_lock;
};
