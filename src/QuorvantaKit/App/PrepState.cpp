/*
 * Builds the two states that carry a payload, each from the default loading state, so the other
 * payload stays empty.
 */
#include "App/PrepState.h"

PrepState PrepState::ready(PrepNote note)
{
    PrepState state;
    state.m_kind = Kind::ready;
    state.m_note = std::move(note);
    return state;
}

PrepState PrepState::failed(QString text)
{
    PrepState state;
    state.m_kind = Kind::failed;
    state.m_failure = std::move(text);
    return state;
}
