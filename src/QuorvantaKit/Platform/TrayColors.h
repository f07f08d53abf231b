#pragma once

#include <QColor>
#include <QList>

#include <optional>

// The colours a panel's X11 tray asks its icons to be drawn in
// (_NET_SYSTEM_TRAY_COLORS on the tray manager's window: foreground, error,
// warning and success, each as 16-bit red, green and blue). MATE's, Xfce's
// and GNOME's trays publish it from their panel's theme, so a symbol drawn in
// the foreground colour reads on the panel whatever the application's own
// palette is.
namespace TrayColors {

// The foreground of twelve cardinals as the property holds them; none when
// there are fewer.
std::optional<QColor> foreground(const QList<quint32> &property);

// The foreground the tray manager of the X display publishes now; none
// without an X display, a tray manager or the property.
std::optional<QColor> x11Foreground();

} // namespace TrayColors
