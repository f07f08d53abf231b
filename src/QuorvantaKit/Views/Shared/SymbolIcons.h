#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The registry of every symbol the interface names ("calendar", "person.2",
// "exclamationmark.triangle.fill", the drawn mark "kavri", ...). Each maps to
// a drawing of our own in resources/icons (":/icons/<symbol>.svg": black on
// transparent, details in white; tinted when drawn) and, where the freedesktop
// icon naming has a counterpart, to that theme icon name. A two-colour symbol
// draws its second layer in pure red (#f00): one colour tints both layers,
// two colours tint one layer each.
namespace SymbolIcons {

// The desktop theme's icon when the theme has one, else our drawing; never
// null for a registered symbol, null for an unknown one.
QIcon icon(const QString &symbol);
// The freedesktop icon name of a symbol; empty where only our drawing fits.
QString themeName(const QString &symbol);
// Every registered symbol, sorted.
QStringList symbols();
bool contains(const QString &symbol);
// The resource path of our drawing of a symbol; empty for an unknown one.
QString resourcePath(const QString &symbol);

// Our drawing of a symbol as a template: a square of `side` logical pixels
// for a screen of `devicePixelRatio`, its black tinted with `color` and its
// white details cut out, so they read on any background. Null for an unknown
// symbol. Made once per size, colour and ratio.
QPixmap tinted(const QString &symbol, qreal side, const QColor &color, qreal devicePixelRatio);
// The same in two colours: the black layer in `primary`, the red layer in
// `secondary` (the moon and its stars, the sun and its horizon).
QPixmap palette(const QString &symbol, qreal side, const QColor &primary, const QColor &secondary, qreal devicePixelRatio);
// Whether a symbol's drawing has a second layer.
bool hasSecondLayer(const QString &symbol);

} // namespace SymbolIcons
