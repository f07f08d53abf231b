/*
 * Pure geometry and timing for the panels. The first origins() stacks them, and the overload moves
 * that whole stack by one offset when it meets the rectangle, such as one from notificationArea().
 */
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
    // In an area starting at y = 0, panels 100 and 80 px high get tops 12 and 122.
    for (const QSize &size : sizes) {
        out.emplace_back(static_cast<int>(std::lround(midX - size.width() * 0.5)), top);
        top += size.height() + spacing;
    }
    return out;
}

std::vector<QPoint> origins(const QRect &available, const std::vector<QSize> &sizes, const std::optional<QRect> &avoid)
{
    std::vector<QPoint> out = origins(available, sizes);
    if (!avoid || out.empty())
        return out;
    QRect stack;
    for (size_t i = 0; i < out.size(); ++i)
        stack |= QRect(out[i], sizes[i]);
    if (!stack.intersects(*avoid))
        return out;
    QPoint shift;
    const int right = avoid->left() - spacing; // the stack's right edge left of the notifications
    // `right` is exclusive while QRect::right() is the last column inside, hence the 1 taken off
    // in the shift. With `avoid` starting at 970 the stack ends at column 959.
    if (right - stack.width() >= available.left() + spacing)
        shift.setX(right - stack.right() - 1);
    else
        shift.setY(avoid->bottom() + 1 + spacing - stack.top());
    for (QPoint &origin : out)
        origin += shift;
    return out;
}

std::optional<QRect> notificationArea(const QString &desktop, const QRect &available)
{
    // Wide and tall enough for a meeting's notification with its buttons.
    constexpr int height = 170;
    // Compares whole colon-separated parts, so "ubuntu:GNOME" matches GNOME.
    const auto is = [&desktop](const char *name) {
        for (const QStringView part : QStringView(desktop).split(u':'))
            if (part.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const auto topRight = [&available](int width) {
        // An area 1920 wide from x = 0 has right() 1919, so a width of 360 starts at 1560.
        return QRect(available.right() + 1 - width, available.top(), width, height);
    };
    if (is("GNOME") || is("Unity"))
        return QRect(available.center().x() - 260, available.top(), 520, height);
    if (is("MATE"))
        return topRight(470);
    if (is("XFCE") || is("i3") || is("sway"))
        return topRight(360);
    return std::nullopt;
}

qint64 autoCloseDelayMs(const QDateTime &start, const QDateTime &now)
{
    // Shown 2 minutes before the start, a panel stays 12 minutes; shown 9.5 minutes after it, the
    // remaining 30 s are raised to 60.
    return std::max(minimumShownMs, start.toMSecsSinceEpoch() + closeAfterStartMs - now.toMSecsSinceEpoch());
}

} // namespace AlertPanelLayout
