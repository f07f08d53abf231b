/*
 * Turns an agenda state into the fields a panel draws. Each case fills only what it needs in a
 * default-made Body, so an unset scene list, a false flag or an empty string means that part is
 * absent.
 */
#include "Presentation/EmptyAgendaContent.h"

#include "Presentation/SymbolName.h"

EmptyAgendaContent::Body EmptyAgendaContent::body(const EmptyAgendaKind &kind)
{
    Body body;
    // There is no default label, so compilers that check enum switches can point out a case that
    // was added but not handled here.
    switch (kind.kind) {
    case EmptyAgendaKind::Case::loading:
        body.symbol = u"calendar"_symbol;
        body.pulses = true;
        body.headline = tr("Loading your calendar…");
        body.detail = tr("Just a moment.");
        break;
    case EmptyAgendaKind::Case::failed:
        body.symbol = u"calendar.badge.exclamationmark"_symbol;
        body.headline = tr("Couldn't load your calendar");
        body.retry = true;
        break;
    case EmptyAgendaKind::Case::free:
        body.scenes = SceneList::free;
        // The caller's headline, already localised: never looked up again.
        body.headline = kind.title;
        break;
    case EmptyAgendaKind::Case::finished:
        body.scenes = SceneList::finished;
        body.headline = tr("You're done for today");
        break;
    }
    return body;
}

QString EmptyAgendaContent::retryTitle()
{
    return tr("Try again");
}

QString EmptyAgendaContent::sceneHelp()
{
    return tr("Click me");
}
