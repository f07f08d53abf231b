#pragma once

#include "Presentation/EmptyAgendaKind.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

// What the empty-day panel draws for a kind: a status (a symbol, a headline
// and a line or a "Try again" button) for loading and failed, or an
// illustrated scene of the free or finished list with a headline.
class EmptyAgendaContent {
    Q_DECLARE_TR_FUNCTIONS(EmptyAgenda)
public:
    enum class SceneList { free, finished };

    struct Body {
        // Present for the scene kinds: which list the scene comes from.
        std::optional<SceneList> scenes;
        // The status symbol (loading and failed).
        QString symbol;
        // The status symbol pulses (loading).
        bool pulses = false;
        QString headline;
        // The line under the headline (loading).
        QString detail;
        // The "Try again" button (failed).
        bool retry = false;
    };
    static Body body(const EmptyAgendaKind &kind);

    static QString retryTitle();
    // The tooltip of the clickable scene.
    static QString sceneHelp();
};
