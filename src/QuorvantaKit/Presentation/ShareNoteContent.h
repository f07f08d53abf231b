#pragma once

#include "Services/Slack/SlackShareModel.h"

#include <QString>

#include <optional>

// What the share window shows for its model's state, without a widget.
namespace ShareNoteContent {

enum class Screen { connect, loading, loadFailed, form, sent };

Screen screen(const SlackShareModel::State &state);

// The connect prompt's title and button for a state that shows it; none otherwise.
struct ConnectPrompt {
    QString title;
    QString button;
};
std::optional<ConnectPrompt> connectPrompt(const SlackShareModel::State &state);

// The form's reconnect notice shows when channels can't be offered, or when
// colleagues can't be looked up for a meeting that has some.
bool showsReconnectNotice(bool channelsUnavailable, bool peopleUnavailable, bool hasAttendees);

// "Send" works with a destination chosen and no post under way.
bool canSend(const SlackShareModel::State &state, bool hasSelection);
// Return sends only while the recipient list is closed; while it is open
// Return belongs to the list.
bool returnSends(const SlackShareModel::State &state, bool hasSelection, bool pickerOpen);

} // namespace ShareNoteContent
