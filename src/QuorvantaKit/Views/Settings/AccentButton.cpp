/*
 * Turns the theme's accent and label colours into a style sheet, once at construction and again at
 * each theme change, because the colours are written into the sheet as fixed text.
 */
#include "Views/Settings/AccentButton.h"

#include "Presentation/Theme.h"

AccentButton::AccentButton(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    applyColors();
    connect(&Theme::shared(), &Theme::changed, this, &AccentButton::applyColors);
}

void AccentButton::applyColors()
{
    // The sheet's %2, the accent darkened by a factor of 1.18, serves as both border and pressed
    // fill; hover is 1.08 times brighter.
    const QColor accent = Theme::shared().color(Theme::Color::accent);
    // Only the enabled states are styled: a disabled button keeps the style's
    // own drawing in the palette's greys.
    setStyleSheet(QStringLiteral("QPushButton:enabled { background-color: %1; color: white; border: 1px solid %2;"
                                 " border-radius: 4px; padding: 2px 8px; }"
                                 "QPushButton:enabled:hover { background-color: %3; }"
                                 "QPushButton:enabled:pressed { background-color: %2; }"
                                 "QPushButton:enabled:focus { border: 1px solid %4; }")
                      .arg(accent.name(), accent.darker(118).name(), accent.lighter(108).name(),
                           Theme::shared().color(Theme::Color::label).name()));
}
