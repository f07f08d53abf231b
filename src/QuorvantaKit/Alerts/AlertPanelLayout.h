#pragma once

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// Where the alert panels go and how long they stay: stacked at the top
// centre of a screen's available area, oldest first, 12 px from its top and
// 10 px apart, clear of where the desktop's own notifications appear; each
// closes itself ten minutes after its meeting's start, but never sooner than
// a minute after it was shown.
namespace AlertPanelLayout {

constexpr int topMargin = 12;
constexpr int spacing = 10;
constexpr qint64 minimumShownMs = 60 * 1000;
constexpr qint64 closeAfterStartMs = 600 * 1000;

// The top-left corner of each panel, in stacking order (screen coordinates,
// y growing downward). Panels that do not fit run past the bottom.
std::vector<QPoint> origins(const QRect &available, const std::vector<QSize> &sizes);

// The same, kept clear of `avoid` (where the desktop's notifications appear):
// a stack that would meet it moves left of it where it fits in the area,
// else below it.
std::vector<QPoint> origins(const QRect &available, const std::vector<QSize> &sizes, const std::optional<QRect> &avoid);

// Where the notification server of a desktop (as XDG_CURRENT_DESKTOP names
// it) draws its notifications on an available area, as measured on each:
// GNOME's banners drop from the top centre; MATE's, Xfce's and dunst's (i3,
// sway) come at the top right. None where they cannot meet the panels
// (Plasma's and LXQt's come at the bottom right) or the desktop is unknown.
std::optional<QRect> notificationArea(const QString &desktop, const QRect &available);

// The delay before a panel shown at `now` closes itself.
qint64 autoCloseDelayMs(const QDateTime &start, const QDateTime &now);

} // namespace AlertPanelLayout
