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

bool animates()
{
    return !Theme::shared().reduceMotion();
}

} // namespace Motion
