#pragma once

#include "Presentation/Theme.h"

#include <QLabel>

#include <functional>

// A label in one of the theme's colours and the system font at a given size,
// recoloured when the colour scheme changes. Plain text only: account names
// and error texts from outside are never read as markup.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString &text, Theme::Color color, qreal size, QFont::Weight weight = QFont::Normal,
                QWidget *parent = nullptr);

    Theme::Color colorName() const { return m_color; }
    void setColorName(Theme::Color color);
    // Fixes a colour that is not a theme name (the error colour).
    void setFixedColor(std::function<QColor()> color);

private:
    void applyColor();

    Theme::Color m_color;
    std::function<QColor()> m_fixed;
};
