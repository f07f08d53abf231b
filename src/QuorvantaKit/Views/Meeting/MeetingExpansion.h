#pragma once

#include "Views/Meeting/MeetingViewState.h"

#include <QWidget>

#include <functional>

// What the owner of a meeting card or row plugs in: making the prep note
// (`force` regenerates), building the full prep-note card shown while
// expanded and bringing it up to a newer state in place, and the rating
// shown beside a ready note. Any may be empty.
struct MeetingExpansion {
    std::function<void(bool force)> onGenerate;
    std::function<QWidget *(const MeetingViewState &state)> makeNoteCard;
    std::function<void(QWidget *noteCard, const MeetingViewState &state)> updateNoteCard;
    std::function<QWidget *(const MeetingViewState &state)> makeRating;
};
