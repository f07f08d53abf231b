/*
 * Chooses the wording by an exact match with "package". Any other reason, even an empty or unknown
 * one, gets the text for a copy that has yet to be installed.
 */
#include "Presentation/UpdateNotInstalledText.h"

QString UpdateNotInstalledText::label(const QString &reason)
{
    if (reason == QLatin1String("package"))
        return tr("Updated by your package manager");
    return tr("Install Quorvanta to get updates");
}

QString UpdateNotInstalledText::toolTip(const QString &reason)
{
    if (reason == QLatin1String("package"))
        return tr("This copy of Quorvanta was installed from the Debian package. The system's package manager keeps it up to date.");
    return tr("Quorvanta is running from removable media or a temporary folder. Quit it, move it to /opt or ~/.local/opt, and open it from there.");
}
