/*
 * Supplies 200 ms animation curves; the two guarded getters ask animates() on each call and return
 * nothing under reduced motion, while spring() ignores that setting.
 */
#include "Presentation/Motion.h"

#include "Presentation/Theme.h"

namespace Motion {

Curve spring()
{
    return {200, QEasingCurve(QEasingCurve::OutCubic)};
}

std::optional<Curve> springUnlessReduced()
{
    if (!animates())
        return std::nullopt;
    return spring();
}

std::optional<Curve> easeOutUnlessReduced()
{
    if (!animates())
        return std::nullopt;
    return Curve{200, QEasingCurve(QEasingCurve::OutQuad)};
}

bool animates()
{
    return !Theme::shared().reduceMotion();
}

} // namespace Motion
