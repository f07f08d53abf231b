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

// A host's click hint is used when it lies on a screen and near the
// pointer; otherwise (hosts that send a corner of their own window, or none)
// the pointer is the anchor. Without a pointer, the hint on a screen; else none.
inline constexpr int hintTolerance = 64;
std::optional<QPoint> anchorPoint(const std::optional<QPoint> &hint, const std::optional<QPoint> &pointer,
                                  const std::vector<Screen> &screens);

// The popup's top-left corner for an anchor rectangle (the item's icon, or a
// 1 × 1 rectangle at the anchor point). The anchor's screen is the one that
// contains its centre, else the nearest; with no screens the anchor's corner.
QPoint position(const QRect &anchor, const std::vector<Screen> &screens, const QSize &size);

} // namespace PopupPlacement
