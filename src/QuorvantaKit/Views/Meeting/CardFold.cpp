/*
 * Folds a box open or shut by animating its maximum height and opacity together, and fits that
 * motion around the card's rebuild. Opening rebuilds first, so there is a box to grow; closing
 * rebuilds last, so the box is still there to shrink. Where no motion can run, the rebuild alone
 * makes the change.
 */
#include "Views/Meeting/CardFold.h"

#include "Presentation/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

// Returns null, without calling `done`, when motion is reduced, the owner is hidden or the box has
// no layout.
QPointer<QVariantAnimation> CardFold::start(QWidget *owner, QWidget *box, bool opening, std::function<void()> done)
{
    const auto curve = Motion::springUnlessReduced();
    if (!curve || !owner->isVisible() || !box || !box->layout())
        return nullptr;
    int full = box->height();
    if (opening) {
        // Brings the new box's width up to date before its height is derived from it.
        if (QLayout *outer = owner->layout())
            outer->activate();
        full = box->hasHeightForWidth() ? box->heightForWidth(box->width()) : box->sizeHint().height();
    }
    // The card's own layout must not hold the box open while it is cut short.
    box->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    auto *fade = new QGraphicsOpacityEffect(box);
    box->setGraphicsEffect(fade);
    auto *motion = new QVariantAnimation(box);
    motion->setDuration(curve->durationMs);
    motion->setEasingCurve(curve->easing);
    motion->setStartValue(opening ? 0.0 : 1.0);
    motion->setEndValue(opening ? 1.0 : 0.0);
    const auto step = [box, fade, full](qreal shown) {
        // With a full height of 120, a value of 0.25 allows 30.
        box->setMaximumHeight(int(std::lround(full * shown)));
        fade->setOpacity(shown);
    };
    // Applied before the first tick, so an opening box doesn't flash at full height.
    step(opening ? 0.0 : 1.0);
    QObject::connect(motion, &QVariantAnimation::valueChanged, box, [step](const QVariant &value) { step(value.toReal()); });
    QObject::connect(motion, &QVariantAnimation::finished, owner, [box, opening, done = std::move(done)] {
        // Lifts the limits so the opened box can follow its content again; a closed one stays cut
        // to nothing until `done` replaces it.
        if (opening) {
            box->setGraphicsEffect(nullptr);
            box->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
            box->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        if (done)
            done();
    });
    motion->start(QAbstractAnimation::DeleteWhenStopped);
    return motion;
}

CardFolding::CardFolding(QWidget *owner, std::function<QWidget *()> box, std::function<void()> rebuild)
    : m_owner(owner), m_box(std::move(box)), m_rebuild(std::move(rebuild))
{
}

void CardFolding::change(bool opened)
{
    if (!opened && move(false))
        return;
    m_rebuild();
    if (opened)
        move(true);
}

bool CardFolding::isMoving() const
{
    return m_motion && m_motion->state() == QAbstractAnimation::Running;
}

void CardFolding::stop()
{
    if (m_motion) {
        // Disconnected first, so an abandoned motion can't run its rebuild.
        m_motion->disconnect(m_owner);
        m_motion->stop();
    }
}

bool CardFolding::move(bool opening)
{
    stop();
    m_opening = opening;
    m_motion = CardFold::start(m_owner, m_box(), opening, [this, opening] {
        if (!opening)
            m_rebuild();
    });
    return !m_motion.isNull();
}

void CardFolding::ownerHidden()
{
    if (!isMoving())
        return;
    // Jumping to the end finishes the motion, which lifts the box's limits; merely stopping would
    // leave it cut short.
    if (m_opening) {
        m_motion->setCurrentTime(m_motion->totalDuration());
        return;
    }
    stop();
    // Closing still owes its rebuild. Queued, it runs from the event loop, and not at all if the
    // owner is destroyed before.
    QMetaObject::invokeMethod(m_owner, [rebuild = m_rebuild] { rebuild(); }, Qt::QueuedConnection);
}
