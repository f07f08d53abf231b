#pragma once

#include <QString>

#include <optional>

class JSONReader;

// The start or end of a calendar event: a timed event carries `dateTime`
// (RFC 3339 with offset), an all-day event carries `date` ("yyyy-MM-dd").
struct GCalTime {
    std::optional<QString> dateTime;
    std::optional<QString> date;

    bool operator==(const GCalTime &) const = default;
    static GCalTime fromJSON(const JSONReader &reader);
};
