#pragma once

#include "Services/Search/SearchIndex.h"

#include <ostream>

// Readable search hits in failure messages.
inline void PrintTo(const SearchIndex::Hit &hit, std::ostream *os)
{
    QStringList kinds;
    for (const SearchIndex::Kind kind : hit.kinds)
        kinds << SearchIndex::rawValue(kind);
    *os << "{docID " << hit.docID.toStdString() << ", meetingID " << hit.meetingID.value_or(QStringLiteral("<none>")).toStdString()
        << ", title \"" << hit.title.toStdString() << "\", at " << hit.at.toString(Qt::ISODateWithMs).toStdString()
        << ", kinds " << kinds.join(QLatin1Char(',')).toStdString() << ", score " << std::to_string(hit.score)
        << ", snippet \"" << hit.snippet.toStdString() << "\", context \"" << hit.context.toStdString() << "\"}";
}
