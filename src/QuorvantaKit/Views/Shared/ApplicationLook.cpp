#include "Views/Shared/ApplicationLook.h"

#include "Presentation/AppPalette.h"
#include "Presentation/Theme.h"

#include <QApplication>

namespace ApplicationLook {

void apply()
{
    QApplication::setPalette(AppPalette::make(Theme::shared().scheme()));
}

void follow()
{
    static bool following = false;
    apply();
    if (following)
        return;
    following = true;
    QObject::connect(&Theme::shared(), &Theme::changed, qApp, [] { apply(); });
}

} // namespace ApplicationLook
