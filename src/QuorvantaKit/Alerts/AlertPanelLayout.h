#pragma once

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// Where the alert panels go and how long they stay: stacked at the top
// centre of a screen's available area, oldest first, 12 px from its top and
// 10 px apart; each closes itself ten minutes after its meeting's start, but
// never sooner than a minute after it was shown.
namespace AlertPanelLayout {

constexpr int topMargin = 12;
constexpr int spacing = 10;
constexpr qint64 minimumShownMs = 60 * 1000;
constexpr qint64 closeAfterStartMs = 600 * 1000;

// The top-left corner of each panel, in stacking order (screen coordinates,
// y growing downward). Panels that do not fit run past the bottom.
std::vector<QPoint> origins(const QRect &available, const std::vector<QSize> &sizes);

// The delay before a panel shown at `now` closes itself.
qint64 autoCloseDelayMs(const QDateTime &start, const QDateTime &now);

} // namespace AlertPanelLayout
