#pragma once

#include <QPointer>

#include <functional>

class QVariantAnimation;
class QWidget;

// The note card of a meeting unfolding under its card or row, or folding
// away: the box holding it grows from (or shrinks to) nothing from the top
// edge while it fades in (or out), with the spring. Nothing moves while the
// owner is out of sight or the desktop asks for reduced motion.
class CardFold {
public:
    // Starts the motion of box (a widget with a layout, holding the note
    // card) and returns it, or returns null when nothing should move; then
    // the caller makes the change at once. done runs once the motion has
    // reached its end, in the context of owner.
    static QPointer<QVariantAnimation> start(QWidget *owner, QWidget *box, bool opening, std::function<void()> done = {});
};
