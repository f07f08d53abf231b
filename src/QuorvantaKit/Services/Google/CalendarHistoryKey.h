#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The key of a person's loaded meetings in the calendar history cache.
struct CalendarHistoryKey {
    std::optional<QString> account;
    QString email; // lower case
    QDateTime day; // start of the day of `before` in the user's time zone
    int days = 0;

    bool operator==(const CalendarHistoryKey &) const = default;
};

size_t qHash(const CalendarHistoryKey &key, size_t seed = 0);
