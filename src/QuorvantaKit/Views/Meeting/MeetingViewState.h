#pragma once

#include "App/BriefItem.h"
#include "App/PrepState.h"
#include "Models/Meeting.h"
#include "Models/NoteEdit.h"
#include "Services/Places/TravelWarning.h"

#include <QDateTime>
#include <QList>

#include <optional>

// What the model publishes about one meeting, as the hero card and an agenda
// row show it: the meeting, the model's time, its prep state (none when no
// note was asked for), the people briefs, its travel warning, whether the AI
// service is available and the user's edit of its note.
struct MeetingViewState {
    Meeting meeting;
    QDateTime now;
    std::optional<PrepState> prepState;
    std::optional<QList<BriefItem>> people;
    std::optional<TravelWarning> travel;
    bool hasKavriKey = false;
    std::optional<NoteEdit> noteEdit;

    bool operator==(const MeetingViewState &) const = default;
};
