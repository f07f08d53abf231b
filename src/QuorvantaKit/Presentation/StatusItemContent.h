#pragma once

#include "Presentation/MenuBarTitle.h"
#include "Models/Meeting.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

// What the tray item shows: a symbol name and an optional title beside it.
struct StatusItemContent {
    QString symbol;
    std::optional<QString> title;

    bool operator==(const StatusItemContent &) const = default;

    // The drawn free-day image stands in the place of a symbol under this name.
    static inline const QString freeDaySymbol = QStringLiteral("quorvanta.freeDay");
    // The next meeting takes the title this many seconds before it starts.
    static constexpr double handoffSeconds = 600;

    // The first row that holds: signed out; free; a live meeting; the next
    // meeting soon; the next meeting later (a morning or an afternoon symbol
    // by its start hour in the zone). meetings are today's and those soon
    // after midnight; now is the model's published time.
    static StatusItemContent resolve(bool signedIn, const std::vector<Meeting> &meetings, const QDateTime &now,
                                     bool showNextMeeting, const QTimeZone &zone,
                                     const MenuBarTitle::WidthMeasure &measure = MenuBarTitle::systemFontMeasure());
};
