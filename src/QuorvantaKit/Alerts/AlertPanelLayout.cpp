#include "Alerts/AlertPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace AlertPanelLayout {

std::vector<QPoint> origins(const QRect &available, const std::vector<QSize> &sizes)
{
    std::vector<QPoint> out;
    out.reserve(sizes.size());
    // The centre of the area in real pixels: a width of 1440 from x = 0 centres at 720.
    const double midX = available.x() + available.width() / 2.0;
    int top = available.y() + topMargin;
    for (const QSize &size : sizes) {
        out.emplace_back(static_cast<int>(std::lround(midX - size.width() * 0.5)), top);
        top += size.height() + spacing;
    }
    return out;
}

qint64 autoCloseDelayMs(const QDateTime &start, const QDateTime &now)
{
    return std::max(minimumShownMs, start.toMSecsSinceEpoch() + closeAfterStartMs - now.toMSecsSinceEpoch());
}

} // namespace AlertPanelLayout
