#pragma once

#include "App/PrepState.h"
#include "Models/NoteEdit.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

// What stands for a meeting's prep note while its card is closed: the
// user's edit, a progress line, a failure line with Retry, the note's
// beginning, or nothing.
class PrepPreviewContent {
    Q_DECLARE_TR_FUNCTIONS(PrepPreview)
public:
    enum class Kind { nothing, userEdit, loading, failed, ready };

    struct Shown {
        Kind kind = Kind::nothing;
        // The text of userEdit and ready; the status line of loading and failed.
        QString text;

        bool operator==(const Shown &) const = default;
    };

    // The user's edit wins over the generated text; a failure never shows its
    // message here (the full card does).
    static Shown of(const std::optional<PrepState> &state, const std::optional<NoteEdit> &edit);

    static QString loadingText();
    static QString failedText();
    static QString retryTitle();
    static QString readHelp();
};
