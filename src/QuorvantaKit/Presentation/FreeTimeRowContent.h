#pragma once

#include <QCoreApplication>
#include <QString>

// The text of a free gap's length, in hours and minutes, for the free-time row.
class FreeTimeRowContent {
    Q_DECLARE_TR_FUNCTIONS(FreeTimeRow)
public:
    // `seconds` is the gap's end minus its start. Rounded to the nearest whole
    // minute (halves away from zero): "1 hr", "1 hr 30 min", "45 min".
    static QString length(double seconds);
};
