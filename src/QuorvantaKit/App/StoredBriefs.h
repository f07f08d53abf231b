#pragma once

#include "Services/AI/DailyBrief.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTimeZone>

#include <optional>

// The stored form of the daily briefs, kept between launches under the user
// default "brief.today": one JSON object from day key to brief, dates as
// seconds since 1 January 2001. An older form of the value is a single brief
// object; it still reads, filed under its own day.
namespace StoredBriefs {

inline const QString key = QStringLiteral("brief.today");
inline const QString seenDayKey = QStringLiteral("brief.seenDay");

// Days kept either side of today when the briefs are written.
inline constexpr int daysBack = 7;
inline constexpr int daysAhead = 14;

// The briefs of a stored value, in either form. Throws DecodingError (the
// reason of the map form) when the value is neither.
QMap<QString, DailyBrief> decode(const QByteArray &data);
QByteArray encode(const QMap<QString, DailyBrief> &briefs);

// The briefs whose day key lies from the key of (now minus 7 days of 24
// hours) to the key of (now plus 14 days of 24 hours), both included.
// Whether a day key lies in that window.
bool inWindow(const QString &dayKey, const QDateTime &now, const QTimeZone &zone);
QMap<QString, DailyBrief> window(const QMap<QString, DailyBrief> &briefs, const QDateTime &now, const QTimeZone &zone);

} // namespace StoredBriefs
