/*
 * Maps a badge kind to its colour, fill opacity and raw name. The colour is looked up in the
 * shared theme at each call, so a caller that keeps it must ask again when the scheme changes.
 */
#include "Presentation/StatusBadgeContent.h"

namespace StatusBadgeContent {

Theme::Color colorName(Kind kind)
{
    switch (kind) {
    case Kind::ok: return Theme::Color::green;
    case Kind::warning: return Theme::Color::orange;
    case Kind::off: return Theme::Color::secondaryLabel;
    }
    return Theme::Color::secondaryLabel;
}

QColor color(Kind kind)
{
    return Theme::shared().color(colorName(kind));
}

qreal backgroundOpacity(Kind kind)
{
    return kind == Kind::off ? 0.10 : 0.14;
}

QString rawValue(Kind kind)
{
    switch (kind) {
    case Kind::ok: return QStringLiteral("ok");
    case Kind::warning: return QStringLiteral("warning");
    case Kind::off: return QStringLiteral("off");
    }
    return {};
}

} // namespace StatusBadgeContent
