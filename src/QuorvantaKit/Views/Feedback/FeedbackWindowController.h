#pragma once

#include "Diagnostics/FeedbackContext.h"

#include <QObject>
#include <QString>

#include <optional>

// The feedback window: one at a time, opened from the popup's header, a
// thumbs-down or the settings.
class FeedbackWindowController : public QObject {
    Q_OBJECT
public:
    static FeedbackWindowController &shared();

    // Opens a new window for `context`, replacing one already open. `prompt`
    // is the question shown above the text field, when there is one.
    void show(const FeedbackContext &context, const std::optional<QString> &prompt = std::nullopt);

private:
    using QObject::QObject;
};
