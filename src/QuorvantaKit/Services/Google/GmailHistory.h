#pragma once

#include "Services/Google/GmailMetadata.h"

#include <vector>

// How much mail was exchanged with a person, and the newest of it.
struct GmailHistory {
    qint64 estimate = 0;
    std::vector<GmailMetadata> recent;

    bool operator==(const GmailHistory &) const = default;
};
