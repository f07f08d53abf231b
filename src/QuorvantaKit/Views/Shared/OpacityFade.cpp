/*
 * Animates the opacity of a widget through a graphics effect that it installs itself and
 * recognises later by object name. Both directions share that one effect, so a new fade first
 * stops the animations still attached to it. The animation is a child of the effect and the effect
 * belongs to the widget, so deleting the widget ends everything.
 */
#include "Views/Shared/OpacityFade.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace {
const char *const fadeName = "opacityFade";
}

namespace OpacityFade {

void in(QWidget *widget, const std::optional<Motion::Curve> &curve)
{
    if (!widget || !curve)
        return;
    // A fade already running starts again from transparent; another effect is left alone.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    // A widget holds only one graphics effect, and setting another deletes the first, so an effect
    // without our name makes the fade give way.
    if (widget->graphicsEffect() && (!effect || effect->objectName() != QLatin1String(fadeName)))
        return;
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setObjectName(QLatin1String(fadeName));
        widget->setGraphicsEffect(effect);
    }
    for (auto *earlier : effect->findChildren<QPropertyAnimation *>()) {
        earlier->stop();
        earlier->deleteLater();
    }
    effect->setOpacity(0);
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(curve->durationMs);
    fade->setEasingCurve(curve->easing);
    // Queued: the effect (and the animation with it) goes once the animation has
    // returned, and only when no later fade took over.
    QObject::connect(
        fade, &QPropertyAnimation::finished, widget,
        [widget, effect = QPointer<QGraphicsOpacityEffect>(effect)] {
            // This runs from the event loop, when the effect may already be gone or replaced, or a
            // newer fade may be running on it; in each case it must stay. Otherwise clearing it
            // also deletes it.
            if (!effect || widget->graphicsEffect() != effect)
                return;
            for (auto *animation : effect->findChildren<QPropertyAnimation *>())
                if (animation->state() == QAbstractAnimation::Running)
                    return;
            widget->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
    fade->start();
}

void outAndDelete(QWidget *widget, const std::optional<Motion::Curve> &curve)
{
    if (!widget)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    const bool foreignEffect = widget->graphicsEffect() && (!effect || effect->objectName() != QLatin1String(fadeName));
    if (!curve || !widget->isVisible() || foreignEffect) {
        // The widget may be gone on return, so callers must not use the pointer after this call.
        delete widget;
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setObjectName(QLatin1String(fadeName));
        widget->setGraphicsEffect(effect);
    }
    for (auto *earlier : effect->findChildren<QPropertyAnimation *>()) {
        // Cuts the link to the earlier fade's finished handler, so that only the new animation
        // decides what happens at the end.
        earlier->disconnect();
        earlier->stop();
        earlier->deleteLater();
    }
    // While it fades, the widget lets the mouse through to what lies beneath, gives up the
    // keyboard and is drawn above its siblings.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->clearFocus();
    widget->raise();
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(0.0);
    fade->setDuration(curve->durationMs);
    fade->setEasingCurve(curve->easing);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, &QObject::deleteLater);
    fade->start();
}

bool isFading(const QWidget *widget)
{
    // Goes by the effect's presence, so it stays true until the queued clean-up has removed the
    // effect, slightly after the last frame.
    const auto *effect = widget ? widget->graphicsEffect() : nullptr;
    return effect && effect->objectName() == QLatin1String(fadeName);
}

} // namespace OpacityFade
