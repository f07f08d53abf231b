/*
 * Clamps two reported heights against one screen height. The agenda is sized first, and its result
 * is passed to results, which gives the second area what is left.
 */
#include "Presentation/PopoverHeights.h"

#include <algorithm>
#include <cmath>

namespace PopoverHeights {

namespace {
constexpr qreal minimumAgenda = 40;
constexpr qreal minimumResults = 60;
constexpr qreal minimumRoom = 160;
// The values of a 900-high screen, for when there is no screen.
constexpr qreal agendaCapWithoutScreen = 565;
constexpr qreal searchingCapWithoutScreen = 360;
// 900 * 0.88 - 170 = 622; a change to the factors in results needs this value changed too.
constexpr qreal roomWithoutScreen = 622;
} // namespace

qreal agenda(qreal reported, bool searching, std::optional<qreal> screenHeight)
{
    const qreal measured = std::max(minimumAgenda, reported);
    // std::round rounds halves away from zero.
    const qreal cap = screenHeight ? std::round(*screenHeight * 0.75 - 110) : agendaCapWithoutScreen;
    qreal height = std::min(cap, measured);
    if (searching)
        height = std::min(height, screenHeight ? *screenHeight * 0.4 : searchingCapWithoutScreen);
    return height;
}

qreal results(qreal reported, qreal agendaHeight, std::optional<qreal> screenHeight)
{
    const qreal measured = std::max(minimumResults, reported);
    // On a 900-high screen an agenda of 360 leaves 622 - 360 = 262; one of 565 leaves 57, which is
    // raised to 160.
    const qreal room =
        std::max(minimumRoom, (screenHeight ? *screenHeight * 0.88 - 170 : roomWithoutScreen) - agendaHeight);
    return std::min(room, measured);
}

} // namespace PopoverHeights
