#include "Views/Feedback/FeedbackWindowController.h"

FeedbackWindowController &FeedbackWindowController::shared()
{
    static FeedbackWindowController controller;
    return controller;
}

void FeedbackWindowController::show(const FeedbackContext &, const std::optional<QString> &)
{
}
