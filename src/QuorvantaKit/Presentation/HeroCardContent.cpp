/*
 * Decides the colour, texts and visible parts of a meeting card from the meeting, the state of its
 * note and whether the card is expanded. An empty optional state means that no note was asked for
 * yet, which is distinct from loading, ready and failed.
 */
#include "Presentation/HeroCardContent.h"

Theme::Color HeroCardContent::cardColor(bool isLive)
{
    return isLive ? Theme::Color::green : Theme::Color::accent;
}

QString HeroCardContent::timeText(const Meeting &meeting, const QTimeZone &zone, const QLocale &locale)
{
    if (meeting.isAllDay)
        return tr("All day");
    return meeting.promptTimeRangeText(zone, locale);
}

bool HeroCardContent::showsHostBadge(const Meeting &meeting)
{
    return meeting.isOrganizedByMe && !meeting.otherAttendees().empty();
}

QString HeroCardContent::prepButtonTitle(bool isExpanded, const std::optional<PrepState> &state)
{
    // Tested first, so an expanded card offers to hide the note even while it is loading or after
    // it failed.
    if (isExpanded)
        return tr("Hide note");
    if (!state)
        return tr("Prep note");
    switch (state->kind()) {
    case PrepState::Kind::ready:
        return tr("Read note");
    case PrepState::Kind::failed:
        return tr("Prep note");
    case PrepState::Kind::loading:
        return tr("Preparing…");
    }
    return tr("Prep note");
}

QString HeroCardContent::joinTitle(const Meeting &meeting)
{
    return tr("Join %1").arg(meeting.joinServiceName().value_or(QString()));
}

bool HeroCardContent::generatesOnToggle(bool nowExpanded, const std::optional<PrepState> &state, bool hasKavriKey)
{
    // A failed state is still a state, so reopening the card after a failure does not ask for a
    // note here.
    return nowExpanded && !state && hasKavriKey;
}

QString HeroCardContent::ratingIdentity(const Meeting &meeting, const PrepNote &note)
{
    const double seconds = double(note.generatedAt.toMSecsSinceEpoch()) / 1000.0;
    // The shortest form drops a zero fraction, so ".0" is added back below: 1700000000000 ms
    // becomes "1700000000.0", while 1700000000500 ms is already "1700000000.5".
    QString number = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!number.contains(QLatin1Char('.')))
        number += QStringLiteral(".0");
    return meeting.id + QLatin1Char('|') + number;
}

bool HeroCardContent::showsRating(bool isExpanded, const std::optional<PrepState> &state)
{
    return !isExpanded && state && state->isReady() && state->note();
}
