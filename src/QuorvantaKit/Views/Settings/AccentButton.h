#pragma once

#include <QPushButton>

// A push button filled with the theme's accent colour, its title white: the
// one action a settings row or dialog leads with. The fill is drawn as given
// (a style that shades buttons from the palette would wash it out under white
// text); a disabled button looks like any other disabled button.
class AccentButton : public QPushButton {
    Q_OBJECT
public:
    explicit AccentButton(const QString &title, QWidget *parent = nullptr);

private:
    void applyColors();
};
