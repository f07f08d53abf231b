#include "Presentation/PopupPlacement.h"

#include <algorithm>
#include <climits>

namespace PopupPlacement {

namespace {

bool onAnyScreen(const QPoint &point, const std::vector<Screen> &screens)
{
    return std::any_of(screens.begin(), screens.end(), [&](const Screen &s) { return s.geometry.contains(point); });
}

const Screen *screenFor(const QPoint &point, const std::vector<Screen> &screens)
{
    const Screen *nearest = nullptr;
    long best = LONG_MAX;
    for (const Screen &screen : screens) {
        if (screen.geometry.contains(point))
            return &screen;
        const int dx = std::max({screen.geometry.left() - point.x(), 0, point.x() - screen.geometry.right()});
        const int dy = std::max({screen.geometry.top() - point.y(), 0, point.y() - screen.geometry.bottom()});
        const long distance = long(dx) * dx + long(dy) * dy;
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    return nearest;
}

int clamp(int value, int low, int high)
{
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

std::optional<QPoint> anchorPoint(const std::optional<QPoint> &hint, const std::optional<QPoint> &pointer,
                                  const std::vector<Screen> &screens)
{
    const bool hintUsable = hint && onAnyScreen(*hint, screens);
    if (pointer) {
        if (hintUsable && (*hint - *pointer).manhattanLength() <= hintTolerance)
            return hint;
        return pointer;
    }
    if (hintUsable)
        return hint;
    return std::nullopt;
}

QPoint position(const QRect &anchor, const std::vector<Screen> &screens, const QSize &size)
{
    const Screen *screen = screenFor(anchor.center(), screens);
    if (!screen)
        return anchor.bottomLeft();
    const QRect area = screen->available.isValid() ? screen->available : screen->geometry;
    const int w = size.width();
    const int h = size.height();
    const int centredX = anchor.center().x() - w / 2;
    const int centredY = anchor.top();

    int x = centredX;
    int y = anchor.bottom() + 1;
    if (anchor.bottom() < area.top() + 1 || anchor.center().y() < area.top()) {
        // A top panel: drop below it.
        y = std::max(anchor.bottom() + 1, area.top());
    } else if (anchor.center().y() > area.bottom()) {
        // A bottom panel: rise above it.
        y = std::min(anchor.top(), area.bottom() + 1) - h;
    } else if (anchor.center().x() < area.left()) {
        // A left panel: open to its right.
        x = std::max(anchor.right() + 1, area.left());
        y = centredY;
    } else if (anchor.center().x() > area.right()) {
        // A right panel: open to its left.
        x = std::min(anchor.left(), area.right() + 1) - w;
        y = centredY;
    } else if (anchor.bottom() + 1 + h > area.bottom() + 1 && anchor.top() - h >= area.top()) {
        // No panel known around the anchor: below it, or above it where below has no room.
        y = anchor.top() - h;
    }
    x = clamp(x, area.left(), area.right() + 1 - w);
    y = clamp(y, area.top(), area.bottom() + 1 - h);
    return {x, y};
}

} // namespace PopupPlacement
