/*
 * Fills QPalette roles with theme colours in two ways. make() builds a whole palette for the
 * scheme it is given, deriving the bevel shades from the window and button colours. window()
 * instead recolours a palette passed in, reading the shared theme's current scheme, so its result
 * is a snapshot that must be made again when the scheme changes. In both, disabled controls get
 * colours of their own.
 */
#include "Presentation/AppPalette.h"

namespace AppPalette {

QPalette make(Theme::Scheme scheme)
{
    const auto c = [scheme](Theme::Color color) { return Theme::color(color, scheme); };
    const bool dark = scheme == Theme::Scheme::dark;
    const QColor window = c(Theme::Color::windowBackground);
    const QColor base = c(Theme::Color::controlBackground);
    const QColor text = c(Theme::Color::label);
    const QColor accent = c(Theme::Color::accent);
    // Buttons sit a step off the window: lighter in dark, a light grey in light.
    const QColor button = dark ? window.lighter(140) : QColor(0xf2, 0xf2, 0xf4);

    QPalette p;
    // setColor() without a group writes the active, inactive and disabled groups alike, so the
    // disabled exceptions further down must come after these calls or they would be overwritten.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    // Alternate rows move slightly away from the base in the direction that stays visible: 115
    // makes the dark base 1.15 times as bright, 104 divides the light one's brightness by 1.04.
    p.setColor(QPalette::AlternateBase, dark ? base.lighter(115) : base.darker(104));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, c(Theme::Color::tertiaryLabel));
    p.setColor(QPalette::Light, dark ? button.lighter(130) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, dark ? button.lighter(115) : button.darker(105));
    p.setColor(QPalette::Mid, c(Theme::Color::separator));
    p.setColor(QPalette::Dark, dark ? window.darker(150) : button.darker(150));
    // The last argument is alpha out of 255: black at about 63 % in dark and 31 % in light.
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, dark ? 160 : 80));

    const QColor disabledText = c(Theme::Color::tertiaryLabel);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c(Theme::Color::gray));
    return p;
}

QPalette window(QPalette palette, Theme::Color disabledText)
{
    const Theme &theme = Theme::shared();
    // Both groups get the same colours, so the window looks the same whether or not it has the
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, theme.color(Theme::Color::windowBackground));
        palette.setColor(group, QPalette::WindowText, theme.color(Theme::Color::label));
        palette.setColor(group, QPalette::Button, theme.color(Theme::Color::controlBackground));
        palette.setColor(group, QPalette::ButtonText, theme.color(Theme::Color::label));
        palette.setColor(group, QPalette::Base, theme.color(Theme::Color::controlBackground));
        palette.setColor(group, QPalette::Text, theme.color(Theme::Color::label));
        palette.setColor(group, QPalette::Highlight, theme.color(Theme::Color::accent));
        palette.setColor(group, QPalette::PlaceholderText, theme.color(Theme::Color::tertiaryLabel));
    }
    // Base, Highlight and PlaceholderText are not set for the disabled group; they stay as the
    // passed palette has them.
    palette.setColor(QPalette::Disabled, QPalette::Window, theme.color(Theme::Color::windowBackground));
    palette.setColor(QPalette::Disabled, QPalette::Button, theme.color(Theme::Color::controlBackground));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, theme.color(Theme::Color::tertiaryLabel));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, theme.color(Theme::Color::tertiaryLabel));
    // Only the Text role takes the caller's colour; disabled button and window text use the
    // tertiary label colour whatever is passed.
    palette.setColor(QPalette::Disabled, QPalette::Text, theme.color(disabledText));
    return palette;
}

} // namespace AppPalette
