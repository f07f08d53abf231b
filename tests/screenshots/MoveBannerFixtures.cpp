// The banner that offers to install a copy run from media or a temporary folder.
#include "ViewCatalogue.h"

#include "Distribution/AppMover.h"
#include "Views/Popover/AppMoveBanner.h"
#include "Views/Shared/PillButton.h"

// Adds the banner for a translocated copy, for one on a disk image, and after a failed move. The
// first two get an action that does nothing; the third gets one that throws.
void addMoveBanner(QList<ViewCatalogue::Family> &families)
{
    using Location = AppMover::Location;
    ViewCatalogue::Family family{QStringLiteral("move-banner"), {}};
    family.views.append({QStringLiteral("temporary"), [] { return new AppMoveBanner(Location::translocated, [] {}); }, 360});
    family.views.append({QStringLiteral("media"), [] { return new AppMoveBanner(Location::diskImage, [] {}); }, 360});
    family.views.append({QStringLiteral("failed"),
                         [] {
                             auto *banner =
                                 new AppMoveBanner(Location::diskImage, [] { throw AppMover::MoveError(); });
                             // Clicking before the banner is returned runs the throwing action, so
                             // the picture shows what follows the failure.
                             banner->moveButton()->click();
                             return banner;
                         },
                         360});
    families.append(family);
}
