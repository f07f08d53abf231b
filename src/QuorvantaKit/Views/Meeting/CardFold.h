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

// The motion of one owner's note card over its openings and closings. The
// owner keeps whether its card is open and builds its content; this keeps the
// motion under way and decides when the owner rebuilds.
class CardFolding {
public:
    // box names the widget that moves (read when a motion starts); rebuild
    // makes the owner's content anew.
    CardFolding(QWidget *owner, std::function<QWidget *()> box, std::function<void()> rebuild);

    // After the owner's card was opened or closed: a closing card folds away
    // first and the owner rebuilds once it is gone; an opening one is built,
    // then unfolds (a card turning back mid-way starts from where it is).
    void change(bool opened);
    bool isMoving() const;
    // Stops the motion where it is; for the owner about to replace its content.
    void stop();
    // From the owner's hideEvent. Nothing moves out of sight: an unfolding
    // card shows in full at once; a folding one is dropped on the next turn of
    // the event loop, as the window may be closing around it now.
    void ownerHidden();

private:
    bool move(bool opening);

    QWidget *m_owner;
    std::function<QWidget *()> m_box;
    std::function<void()> m_rebuild;
    QPointer<QVariantAnimation> m_motion;
    bool m_opening = false;
};
