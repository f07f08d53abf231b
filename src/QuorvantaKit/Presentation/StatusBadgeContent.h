#pragma once

#include "Presentation/Theme.h"

#include <QColor>
#include <QString>

// The settings window's state capsule. Its kinds keep one meaning throughout
// the window: `ok` connected or active, `warning` connected but needing the
// user, `off` not connected.
namespace StatusBadgeContent {

enum class Kind { ok, warning, off };

struct Badge {
    QString text;
    Kind kind = Kind::off;
    bool operator==(const Badge &) const = default;
};

// green, orange, or the secondary label colour.
Theme::Color colorName(Kind kind);
QColor color(Kind kind);
// The capsule's fill: the kind colour at 14 % (ok, warning) or 10 % (off).
qreal backgroundOpacity(Kind kind);
// "ok", "warning", "off".
QString rawValue(Kind kind);

} // namespace StatusBadgeContent
