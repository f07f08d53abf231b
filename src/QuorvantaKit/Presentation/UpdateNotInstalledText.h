#pragma once

#include <QCoreApplication>
#include <QString>

// Why this copy does not update itself, as the update status says it: the
// label and its tooltip for each reason the updater gives
// (`Updater::notInstalledReason()`): "package" (the Debian package, which the
// system's package manager updates), "disk_image" or "translocated" (a copy
// run from removable media or a temporary folder, which must be installed first).
class UpdateNotInstalledText {
    Q_DECLARE_TR_FUNCTIONS(UpdateStatusView)
public:
    static QString label(const QString &reason);
    static QString toolTip(const QString &reason);
};
