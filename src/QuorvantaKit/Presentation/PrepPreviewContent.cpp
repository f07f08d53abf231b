/*
 * Reduces an optional prep state and an optional edit to one kind and one text. An edit supplies
 * the text only when there is no state or the note is ready; loading and failed states take
 * precedence over it.
 */
#include "Presentation/PrepPreviewContent.h"

PrepPreviewContent::Shown PrepPreviewContent::of(const std::optional<PrepState> &state,
                                                 const std::optional<NoteEdit> &edit)
{
    if (!state)
        return edit ? Shown{Kind::userEdit, edit->text} : Shown{};
    switch (state->kind()) {
    case PrepState::Kind::loading:
        return {Kind::loading, loadingText()};
    case PrepState::Kind::failed:
        return {Kind::failed, failedText()};
    case PrepState::Kind::ready:
        // Ready without a note shows nothing, even when an edit exists.
        if (!state->note())
            return {};
        // An edited note keeps the kind ready; userEdit is used only without a state.
        return {Kind::ready, edit ? edit->text : state->note()->text};
    }
    return {};
}

QString PrepPreviewContent::loadingText()
{
    return tr("Preparing prep note from recent email…");
}

QString PrepPreviewContent::failedText()
{
    return tr("Prep note failed");
}

QString PrepPreviewContent::retryTitle()
{
    return tr("Retry");
}

QString PrepPreviewContent::readHelp()
{
    return tr("Read prep note");
}
