#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// Where the popup opens beside the tray item: below a top panel, above a
// bottom panel, beside a side panel, always inside the screen's free area.
namespace PopupPlacement {

struct Screen {
    QRect geometry;  // the whole screen
    QRect available; // without the panels
};

// The side of its anchor the popup opens on. It is chosen once, when the
// popup opens, and kept while the popup grows or shrinks, so the popup stays
// on the panel's side of the item.
enum class Side { below, above, right, left };

// A host's click hint is used when it lies on a screen and near the
// pointer; otherwise (hosts that send a corner of their own window, or none)
// the pointer is the anchor. Without a pointer, the hint on a screen; else none.
inline constexpr int hintTolerance = 64;
std::optional<QPoint> anchorPoint(const std::optional<QPoint> &hint, const std::optional<QPoint> &pointer,
                                  const std::vector<Screen> &screens);

// Where the tray item most likely is when no click told it: the trailing end
// (right, or bottom of a side panel) of the widest panel of the pointer's
// screen, a top panel winning a tie. None when that screen has no panel.
std::optional<QRect> panelAnchor(const QPoint &pointer, const std::vector<Screen> &screens);

// The anchor's screen: the one that contains its centre, else the nearest; none without screens.
std::optional<Screen> screenOf(const QRect &anchor, const std::vector<Screen> &screens);

// The side for an anchor rectangle (the item's icon, or a 1 × 1 rectangle at
// the anchor point) and a popup of that size: away from the panel that holds
// the anchor; with no panel known, below it, or above it where below has no room.
Side side(const QRect &anchor, const std::vector<Screen> &screens, const QSize &size);

// The popup's top-left corner on that side of the anchor, pushed inside the
// free area of the anchor's screen; with no screens the anchor's corner.
QPoint position(const QRect &anchor, const std::vector<Screen> &screens, const QSize &size, Side side);
// The same on the side chosen for this size.
QPoint position(const QRect &anchor, const std::vector<Screen> &screens, const QSize &size);

} // namespace PopupPlacement
