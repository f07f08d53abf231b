#pragma once

#include "Distribution/Updater.h"

#include <QCoreApplication>
#include <QString>

// What the update status in the About tab shows for each state of the
// updater, and which action its button runs.
class UpdateStatusContent {
    Q_DECLARE_TR_FUNCTIONS(UpdateStatusView)
public:
    enum class Shape { nothing, button, readyRow, progress, label };
    enum class Action { none, startUpdate, installNow, retry };
    enum class Colour { normal, secondary, success, warning };

    struct Row {
        Shape shape = Shape::nothing;
        // The button's title, or the label's or progress row's text.
        QString text;
        // The text in front of the "Install now" button of a ready update.
        QString detail;
        QString symbol;
        Colour colour = Colour::normal;
        QString tooltip;
        Action action = Action::none;
        bool operator==(const Row &) const = default;
    };

    // `packaged`: the app was installed by the system's package manager
    // (under /usr), which then brings its updates.
    static Row row(const Updater::Status &status, bool packaged);
    // Whether an executable path lies in the package manager's /usr tree.
    static bool isPackaged(const QString &executablePath);
};
