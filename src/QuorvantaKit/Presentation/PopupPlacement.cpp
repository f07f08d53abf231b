/*
 * Places a popup in three steps: find an anchor (anchorPoint from a click or pointer, panelAnchor
 * as the guess), choose a side of it, then compute the corner with position. The later steps look
 * the screen up from the anchor's centre, so they agree on it as long as they get the same anchor
 * and screens. QRect's right and bottom are the last pixels inside, hence the many + 1 where an
 * edge just outside is meant.
 */
#include "Presentation/PopupPlacement.h"

#include <algorithm>
#include <climits>

namespace PopupPlacement {

namespace {

bool onAnyScreen(const QPoint &point, const std::vector<Screen> &screens)
{
    return std::any_of(screens.begin(), screens.end(), [&](const Screen &s) { return s.geometry.contains(point); });
}

// The result points into the given vector and is valid only as long as that is unchanged; it is
// null for an empty list. Equally near screens resolve to the first one listed.
const Screen *screenFor(const QPoint &point, const std::vector<Screen> &screens)
{
    const Screen *nearest = nullptr;
    long best = LONG_MAX;
    for (const Screen &screen : screens) {
        if (screen.geometry.contains(point))
            return &screen;
        // How far the point lies outside horizontally, 0 when it is within the screen's columns.
        // The squared distance below orders screens as the real one would, without a root.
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

// An unset available area is an invalid QRect; the whole screen then counts as free, which
// panelAnchor sees as having no panel.
QRect freeArea(const Screen &screen)
{
    return screen.available.isValid() ? screen.available : screen.geometry;
}

// std::clamp is undefined when high is below low, which happens when the popup is larger than the
// free area. Then low wins, so the popup's left or top edge stays visible.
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
        // The distance is the sum of both axes: a hint 20 pixels aside and 30 below the pointer is
        // 50 away and is used, one 40 and 30 away is 70 and loses to the pointer.
        if (hintUsable && (*hint - *pointer).manhattanLength() <= hintTolerance)
            return hint;
        return pointer;
    }
    if (hintUsable)
        return hint;
    return std::nullopt;
}

std::optional<QRect> panelAnchor(const QPoint &pointer, const std::vector<Screen> &screens)
{
    const Screen *screen = screenFor(pointer, screens);
    if (!screen)
        return std::nullopt;
    const QRect whole = screen->geometry;
    const QRect area = freeArea(*screen);
    // The thickness of the panel on each edge. A 1920 × 1080 screen at the origin with a free area
    // starting at y 32 has top 32 and the others 0, so the anchor is the 1 × 32 strip at x 1919.
    const int top = area.top() - whole.top();
    const int bottom = whole.bottom() - area.bottom();
    const int left = area.left() - whole.left();
    const int right = whole.right() - area.right();
    const int widest = std::max({top, bottom, left, right});
    if (widest <= 0)
        return std::nullopt;
    // The last pixel of the panel's length: the popup is then pushed back inside the free area.
    if (top == widest)
        return QRect(whole.right(), whole.top(), 1, top);
    if (bottom == widest)
        return QRect(whole.right(), area.bottom() + 1, 1, bottom);
    if (right == widest)
        return QRect(area.right() + 1, whole.bottom(), right, 1);
    return QRect(whole.left(), whole.bottom(), left, 1);
}

std::optional<Screen> screenOf(const QRect &anchor, const std::vector<Screen> &screens)
{
    const Screen *screen = screenFor(anchor.center(), screens);
    if (!screen)
        return std::nullopt;
    return *screen;
}

Side side(const QRect &anchor, const std::vector<Screen> &screens, const QSize &size)
{
    const Screen *screen = screenFor(anchor.center(), screens);
    if (!screen)
        return Side::below;
    const QRect area = freeArea(*screen);
    // Top and bottom are tested before left and right, so an anchor in a corner outside the free
    // area opens vertically.
    if (anchor.bottom() < area.top() + 1 || anchor.center().y() < area.top())
        return Side::below; // a top panel
    if (anchor.center().y() > area.bottom())
        return Side::above; // a bottom panel
    if (anchor.center().x() < area.left())
        return Side::right; // a left panel
    if (anchor.center().x() > area.right())
        return Side::left; // a right panel
    // No panel known around the anchor: below it, or above it where below has no room.
    if (anchor.bottom() + 1 + size.height() > area.bottom() + 1 && anchor.top() - size.height() >= area.top())
        return Side::above;
    return Side::below;
}

QPoint position(const QRect &anchor, const std::vector<Screen> &screens, const QSize &size, Side side)
{
    const Screen *screen = screenFor(anchor.center(), screens);
    if (!screen)
        return anchor.bottomLeft();
    const QRect area = freeArea(*screen);
    const int w = size.width();
    const int h = size.height();
    int x = anchor.center().x() - w / 2;
    int y = anchor.bottom() + 1;
    // Each case keeps the popup clear of both the anchor and the panel: an icon smaller than its
    // panel would otherwise leave the popup overlapping the panel's edge.
    switch (side) {
    case Side::below:
        y = std::max(anchor.bottom() + 1, area.top());
        break;
    case Side::above:
        y = std::min(anchor.top(), area.bottom() + 1) - h;
        break;
    case Side::right:
        x = std::max(anchor.right() + 1, area.left());
        y = anchor.top();
        break;
    case Side::left:
        x = std::min(anchor.left(), area.right() + 1) - w;
        y = anchor.top();
        break;
    }
    // With a free area 1920 wide, a popup 400 wide centred on x 1919 would start at 1719; it is
    // pushed back to 1520.
    x = clamp(x, area.left(), area.right() + 1 - w);
    y = clamp(y, area.top(), area.bottom() + 1 - h);
    return {x, y};
}

// Chooses the side anew on each call, so a changed size may flip it; to keep the side while the
// popup resizes, store the result of side and pass it to the other overload.
QPoint position(const QRect &anchor, const std::vector<Screen> &screens, const QSize &size)
{
    return position(anchor, screens, size, side(anchor, screens, size));
}

} // namespace PopupPlacement
