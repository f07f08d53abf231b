#pragma once

#include "Models/MeetingProvider.h"

#include <QFont>
#include <QString>

// What a video service's badge shows: a rounded square in the brand colour
// with a letter or a symbol on it; `other` only a video symbol.
namespace ProviderBadgeContent {

struct Mark {
    enum class Kind { letter, symbol };
    Kind kind = Kind::symbol;
    QString text;          // the letter or the symbol name
    qreal scale = 0.5;     // font or symbol size as a share of the badge side
    QFont::Weight weight = QFont::DemiBold;
    bool operator==(const Mark &) const = default;
};

// The mark drawn on the square; for `other` the bare symbol drawn alone.
Mark mark(MeetingProvider provider);
// Whether the provider gets the square at all (`other` does not).
bool hasSquare(MeetingProvider provider);
qreal cornerRadius(qreal size);

} // namespace ProviderBadgeContent
