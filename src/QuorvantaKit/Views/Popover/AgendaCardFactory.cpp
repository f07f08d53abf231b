/*
 * Fills a MeetingExpansion with callbacks that create a note card, update it in place, request a
 * note and build a rating. They run after expansion() has returned, so they capture pointers,
 * copies and shared handles instead of the factory itself. The model and the editing key must
 * therefore outlive every expansion, while the factory need not.
 */
#include "Views/Popover/AgendaCardFactory.h"

#include "App/AppActions.h"
#include "App/AppModel.h"
#include "Presentation/PrepNoteCardContent.h"
#include "Views/Meeting/Prep/PrepNoteCard.h"
#include "Views/Share/ShareWindowController.h"
#include "Views/Shared/RatingButtons.h"

#include <QCoreApplication>

namespace {

std::optional<std::vector<BriefItem>> peopleOf(const MeetingViewState &state)
{
    // Keeps unknown people apart from an empty list: no value stays no value, and an empty list
    // becomes an empty vector.
    if (!state.people)
        return std::nullopt;
    return std::vector<BriefItem>(state.people->begin(), state.people->end());
}

} // namespace

AgendaCardFactory::AgendaCardFactory(AppModel &model, TextEditingKey &editing) : m_model(model), m_editing(editing) {}

MeetingExpansion AgendaCardFactory::expansion(const Meeting &meeting) const
{
    MeetingExpansion out;
    AppModel *model = &m_model;
    // The meeting is looked up again at the moment of the click, so that a
    // card kept across publications asks for the note of the meeting as it is now.
    const QString id = meeting.id;
    // The captured copy is used when the agenda no longer holds this ID, so the click still asks
    // for a note.
    const auto generate = [model, id, fallback = meeting](bool force) {
        model->generatePrep(model->agenda().meeting(id).value_or(fallback), force, true, false);
    };
    out.onGenerate = generate;
    TextEditingKey *editing = &m_editing;
    // Copied now, so a later setServices() does not reach expansions already made.
    const std::shared_ptr<BrowserOpener> browser = m_services.browser;
    out.makeNoteCard = [model, editing, browser, generate](const MeetingViewState &state) -> QWidget * {
        // The card has no parent yet; the caller must place it in a widget or delete it.
        auto *card = new PrepNoteCard(
            *model, state.meeting, state.prepState, peopleOf(state), state.hasKavriKey, generate,
            [] { AppActions::call(AppActions::openSettings); }, browser);
        card->setTextEditingKey(editing);
        card->setClock(model->clock());
        // With the card as context, the connection ends when the card is destroyed.
        QObject::connect(card, &PrepNoteCard::shareRequested, card,
                         [](const Meeting &shared, const QString &note, const std::optional<QString> &sinceLast) {
                             ShareWindowController::shared().show(shared, note, sinceLast);
                         });
        return card;
    };
    out.updateNoteCard = [](QWidget *widget, const MeetingViewState &state) {
        // The cast gives null for a null pointer or another kind of widget, and the update is then
        // skipped.
        auto *card = qobject_cast<PrepNoteCard *>(widget);
        if (!card)
            return;
        card->setMeeting(state.meeting);
        card->setHasKavriKey(state.hasKavriKey);
        card->setState(state.prepState);
        card->setPeople(peopleOf(state));
    };
    // The note's age in the rating is told by the model's clock.
    out.makeRating = [clock = model->clock()](const MeetingViewState &state) -> QWidget * {
        const PrepNote *note = state.prepState ? state.prepState->note() : nullptr;
        // Without a note there is nothing to rate, so callers must accept a null widget.
        if (!note)
            return nullptr;
        // The rating's callback can run after this state is gone, so it keeps its own copies.
        // Whether the note was edited is fixed here too, while the time is read from the clock
        // when the context is asked for.
        const PrepNote rated = *note;
        const Meeting rates = state.meeting;
        const bool edited = state.noteEdit.has_value();
        return new RatingButtons(
            [rated, rates, edited, clock] {
                return PrepNoteCardContent::ratingContext(rated, rates, edited, PrepNoteCardContent::RatedFrom::preview,
                                                          clock->now());
            },
            QCoreApplication::translate("PrepNoteCard", "What was off about this prep note?"),
            PrepNoteCardContent::ratingIdentity(rates.id, rated.generatedAt), false);
    };
    return out;
}
