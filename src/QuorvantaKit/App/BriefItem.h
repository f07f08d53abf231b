#pragma once

#include "Services/AI/AttendeeBrief.h"

#include <QString>

// One attendee row of a meeting's people list: the brief (the base one made
// without the language model, or the generated one) and whether the
// generated brief is still awaited. Identified by the brief's address.
struct BriefItem {
    AttendeeBrief brief;
    bool isLoading = false;

    const QString &id() const { return brief.email; }

    bool operator==(const BriefItem &) const = default;
};
