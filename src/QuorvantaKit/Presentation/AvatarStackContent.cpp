/*
 * Gives an attendee a stable colour and a letter. A key is hashed to an index, the index picks a
 * theme colour, and color() resolves that in the current scheme, so the same key keeps its hue
 * across runs as long as the palette's order and size stay unchanged.
 */
#include "Presentation/AvatarStackContent.h"

#include "Support/TextCut.h"

#include <cstdint>

namespace AvatarStackContent {

const std::array<Theme::Color, 8> &palette()
{
    static const std::array<Theme::Color, 8> colors = {
        Theme::Color::blue, Theme::Color::purple, Theme::Color::pink,  Theme::Color::orange,
        Theme::Color::teal, Theme::Color::indigo, Theme::Color::green, Theme::Color::brown,
    };
    return colors;
}

int paletteIndex(const QString &key)
{
    // Unsigned arithmetic wraps by definition. "A" (65) gives 5381 × 33 + 65 = 177638, modulo 8 is
    // 6: green. An empty key gives 5: indigo.
    uint32_t h = 5381;
    for (const char32_t scalar : key.toUcs4())
        h = h * 33u + uint32_t(scalar);
    return int(h % uint32_t(palette().size()));
}

Theme::Color colorName(const QString &key)
{
    return palette()[size_t(paletteIndex(key))];
}

QColor color(const QString &key)
{
    return Theme::shared().color(colorName(key));
}

QString initial(const Attendee &attendee)
{
    QString text = attendee.name.value_or(QString()).trimmed();
    if (text.isEmpty())
        text = attendee.email;
    if (text.isEmpty())
        return QStringLiteral("?");
    return TextCut::prefix(text, 1).toUpper();
}

qreal borderWidth(qreal diameter)
{
    return diameter > 18 ? 1.5 : 1.0;
}

qreal spacing(qreal diameter)
{
    return -0.3 * diameter;
}

} // namespace AvatarStackContent
