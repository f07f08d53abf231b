#pragma once

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

// The user's calendar list.
struct GCalCalendarList {
    // One calendar of the user. The flags count only when present and true.
    struct Entry {
        QString id;
        std::optional<bool> primary;
        std::optional<bool> selected;
        std::optional<bool> hidden;
        std::optional<QString> accessRole;

        bool operator==(const Entry &) const = default;
        static Entry fromJSON(const JSONReader &reader);
    };

    std::optional<std::vector<Entry>> items;

    bool operator==(const GCalCalendarList &) const = default;
    static GCalCalendarList fromJSON(const JSONReader &reader);
};
