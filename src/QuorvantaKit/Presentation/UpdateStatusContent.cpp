/*
 * Turns the updater's status into one row for the view to draw, with the action its button runs.
 * Each state starts from a default row and sets only what differs, so an unset field means no
 * text, the normal colour or no action. Whether the app is packaged matters only when it is not
 * installed for updating.
 */
#include "Presentation/UpdateStatusContent.h"

#include "Distribution/AppMover.h"


UpdateStatusContent::Row UpdateStatusContent::row(const Updater::Status &status, bool packaged)
{
    using Kind = Updater::Status::Kind;
    Row row;
    switch (status.kind) {
    case Kind::available:
        row.shape = Shape::button;
        row.text = tr("Update to %1").arg(status.version);
        row.action = Action::startUpdate;
        break;
    case Kind::ready:
        row.shape = Shape::readyRow;
        // The state goes in detail and the button's title in text, since this shape shows both.
        row.detail = tr("%1 ready · installs when you're free").arg(status.version);
        row.text = tr("Install now");
        row.colour = Colour::secondary;
        row.tooltip = tr("Installs automatically when no meeting is near and you're away from the keyboard.");
        row.action = Action::installNow;
        break;
    // The row stays at its defaults, whose shape is nothing, so an idle updater shows no status.
    case Kind::idle:
        break;
    case Kind::checking:
        row.shape = Shape::progress;
        row.text = tr("Checking…");
        row.colour = Colour::secondary;
        break;
    case Kind::upToDate:
        row.shape = Shape::label;
        row.text = tr("Latest");
        row.symbol = QStringLiteral("checkmark.circle.fill");
        row.colour = Colour::success;
        row.tooltip = tr("You have the newest version");
        break;
    // The message is itself the button's title, so the failure and the way to retry share one
    // control.
    case Kind::failed:
        row.shape = Shape::button;
        row.text = tr("Couldn't check · Retry");
        row.colour = Colour::warning;
        row.action = Action::retry;
        break;
    case Kind::notInstalled:
        row.shape = Shape::label;
        // A packaged copy needs nothing from the user, so its row is quiet; the other must be
        // moved first and gets the warning colour and symbol.
        row.colour = packaged ? Colour::secondary : Colour::warning;
        if (packaged) {
            row.text = tr("Updates come from your package manager");
            row.symbol = QStringLiteral("info.circle");
            row.tooltip = tr("Quorvanta was installed by the system's package manager, which brings its updates.");
        } else {
            row.text = tr("Move to an install folder to get updates");
            row.symbol = QStringLiteral("exclamationmark.triangle.fill");
            row.tooltip = tr("Quorvanta is running from removable media or a temporary folder. Quit it, move the "
                             "Quorvanta folder to ~/.local/opt or /opt, and open it from there.");
        }
        break;
    }
    return row;
}

bool UpdateStatusContent::isPackaged(const QString &executablePath)
{
    // Gives the answer row expects as packaged; row itself never looks at a path.
    return AppMover::isPackageInstall(executablePath);
}
