#pragma once

#include "Distribution/AppMover.h"

#include <QCoreApplication>
#include <QString>

// The texts and spacing of the banner that offers to move a copy run from
// removable media or a temporary folder into an install folder.
class AppMoveBannerContent {
    Q_DECLARE_TR_FUNCTIONS(AppMoveBanner)
public:
    // The banner shows only for a copy that must move.
    static bool shows(AppMover::Location location) { return AppMover::needsMove(location); }
    static QString message(AppMover::Location location);
    static QString buttonTitle();
    // The failure line: one sentence with the error's description at its end.
    static QString failure(const QString &description);

    static constexpr int padding = 12;
    static constexpr int spacing = 8;
    static constexpr int cornerRadius = 8;
    static constexpr qreal backgroundOpacity = 0.1;
    // The rows under the message start at the message's edge.
    static constexpr int indent = 20;
    static constexpr qreal messageSize = 12;
    static constexpr qreal failureSize = 11;
};
