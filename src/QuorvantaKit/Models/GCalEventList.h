#pragma once

#include "Models/GCalEvent.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

// One page of a calendar's events list. A bad value anywhere fails the whole
// page, with the coding path of that value.
struct GCalEventList {
    std::optional<std::vector<GCalEvent>> items;
    std::optional<QString> nextPageToken;

    bool operator==(const GCalEventList &) const = default;
    static GCalEventList fromJSON(const JSONReader &reader);
};
