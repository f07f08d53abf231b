/*
 * Turns the share model's state into what the share window shows and allows, in functions that
 * keep nothing between calls. The state's kind alone picks the screen, and the connect screen
 * takes its wording from connectPrompt. The Return key rule is built from the screen and the Send
 * button's rule, so the two ways of sending stay in step.
 */
#include "Presentation/ShareNoteContent.h"

#include <QCoreApplication>

namespace ShareNoteContent {

using Kind = SlackShareModel::State::Kind;

Screen screen(const SlackShareModel::State &state)
{
    switch (state.kind) {
    case Kind::loading:
        return Screen::loading;
    case Kind::notConnected:
    case Kind::needsReconnect:
    case Kind::tokenInvalid:
        return Screen::connect;
    case Kind::loadFailed:
        return Screen::loadFailed;
    // A post under way or failed stays on the form; only a sent one leaves it.
    case Kind::ready:
    case Kind::sending:
    case Kind::failed:
        return Screen::form;
    case Kind::sent:
        return Screen::sent;
    }
    return Screen::loading;
}

std::optional<ConnectPrompt> connectPrompt(const SlackShareModel::State &state)
{
    switch (state.kind) {
    case Kind::notConnected:
        return ConnectPrompt{
            QCoreApplication::translate("ShareNoteContent", "Connect Slack to share prep notes."),
            QCoreApplication::translate("ShareNoteContent", "Sign In with Slack…")};
    case Kind::needsReconnect:
        return ConnectPrompt{
            QCoreApplication::translate(
                "ShareNoteContent", "Sharing needs a new Slack permission (post messages). Reconnect once to allow it."),
            QCoreApplication::translate("ShareNoteContent", "Reconnect Slack…")};
    case Kind::tokenInvalid:
        return ConnectPrompt{
            QCoreApplication::translate(
                "ShareNoteContent",
                "Slack stopped accepting Quorvanta's access (it was revoked or expired). Reconnect to share."),
            QCoreApplication::translate("ShareNoteContent", "Reconnect Slack…")};
    // The three kinds above must stay the ones screen maps to connect, or that screen would come
    // up without a prompt.
    default:
        return std::nullopt;
    }
}

bool showsReconnectNotice(bool channelsUnavailable, bool peopleUnavailable, bool hasAttendees)
{
    // With people unavailable and no attendees the result is false; unavailable channels give true
    // either way.
    return channelsUnavailable || (peopleUnavailable && hasAttendees);
}

bool canSend(const SlackShareModel::State &state, bool hasSelection)
{
    return hasSelection && state.kind != Kind::sending;
}

bool returnSends(const SlackShareModel::State &state, bool hasSelection, bool pickerOpen)
{
    // The screen check is needed because canSend rules out only sending: a loading or sent state
    // with a selection would pass it.
    return !pickerOpen && screen(state) == Screen::form && canSend(state, hasSelection);
}

} // namespace ShareNoteContent
