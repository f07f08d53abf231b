#pragma once

#include <QtGlobal>

#include <optional>

// The heights of the popup's two scroll areas, from the heights their
// contents report and the available height of the screen the popup opens on
// (the screen minus its panels). Both areas together never ask for more than
// 0.88 of that height minus 170, unless the results' minimum room applies, so
// the popup never outgrows its screen. Without a screen the values are those
// of a 900-high screen.
namespace PopoverHeights {

// What the root assumes before the first report.
inline constexpr qreal initialAgenda = 240;
inline constexpr qreal initialResults = 120;

// The agenda area: at least 40, at most 0.75 of the screen minus 110
// (rounded, halves away from zero); while searching at most 0.4 of the screen.
qreal agenda(qreal reported, bool searching, std::optional<qreal> screenHeight);

// The results area: at least 60, at most the room the agenda leaves (0.88 of
// the screen minus 170 minus the agenda area), and that room is never below 160.
qreal results(qreal reported, qreal agendaHeight, std::optional<qreal> screenHeight);

} // namespace PopoverHeights
