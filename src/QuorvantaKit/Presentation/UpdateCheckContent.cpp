/*
 * Builds the update window's content from the phase of a check. Each phase fills in a blank
 * content, so what it leaves unset stays off: no notes, no spinner, no buttons. Nothing is kept
 * between calls, so a new phase needs a new content.
 */
#include "Presentation/UpdateCheckContent.h"

using Phase = Updater::UserCheck::Phase;

UpdateCheckContent UpdateCheckContent::of(const Updater::UserCheck &check, const QString &running)
{
    UpdateCheckContent content;
    switch (check.phase) {
    // A check without a phase yet looks the same as one under way.
    case Phase::none:
    case Phase::checking:
        content.title = tr("Checking for updates…");
        content.spinner = true;
        content.buttons = {Button::later};
        break;
    case Phase::upToDate:
        content.title = tr("You're up to date");
        content.detail = tr("Quorvanta %1 is the newest version.").arg(running);
        content.buttons = {Button::ok};
        break;
    case Phase::available:
        content.title = tr("A new version of Quorvanta is available");
        // Both versions go in through one arg call, so a percent sign in the first can't be taken
        // for the second's place.
        content.detail = tr("Quorvanta %1 is available. You have %2.").arg(check.version, running);
        // Notes of white space alone become empty, which keeps them hidden.
        content.notes = check.notes.trimmed();
        // The order makes installing the default button, as the last one.
        content.buttons = {Button::later, Button::installAndRelaunch};
        break;
    // The button list stays empty here, so the content offers no way to put the installation off.
    case Phase::installing:
        content.title = tr("Installing Quorvanta %1…").arg(check.version);
        content.detail = tr("Quorvanta relaunches when the update is in place.");
        content.spinner = true;
        break;
    case Phase::failed:
        content.title = tr("Couldn't check for updates");
        content.detail = check.error;
        content.buttons = {Button::ok};
        break;
    case Phase::doesNotUpdate:
        content.title = tr("This copy of Quorvanta doesn't update itself");
        content.detail = check.error;
        content.buttons = {Button::ok};
        break;
    }
    return content;
}

QString UpdateCheckContent::buttonTitle(Button button)
{
    switch (button) {
    case Button::installAndRelaunch:
        return tr("Install and Relaunch");
    case Button::later:
        return tr("Later");
    case Button::ok:
        return tr("OK");
    }
    return {};
}

QString UpdateCheckContent::windowTitle()
{
    return tr("Software Update");
}
