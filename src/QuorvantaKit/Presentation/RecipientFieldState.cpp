/*
 * Runs a recipient picker on top of the share model. Typed text goes into the model's query, whose
 * change signal comes back to queryChanged and opens the list on row 0; a pick writes the
 * selection to the model. Open state, highlight and hover are kept here, while the results are
 * filtered again on each call. Where the field clears the query itself, m_ownChange brackets the
 * call so that the caller decides what the list does.
 */
#include "Presentation/RecipientFieldState.h"

#include "Presentation/SymbolName.h"
#include "Services/Slack/SlackShare.h"
#include "Services/Slack/SlackShareModel.h"
#include "Support/Log.h"

#include <algorithm>

using SlackShare::Destination;

RecipientFieldState::RecipientFieldState(SlackShareModel &share, QObject *parent) : QObject(parent), m_share(&share)
{
    connect(&share, &SlackShareModel::queryChanged, this, &RecipientFieldState::queryChanged);
    connect(&share, &SlackShareModel::destinationsChanged, this, &RecipientFieldState::changed);
    connect(&share, &SlackShareModel::selectedChanged, this, &RecipientFieldState::changed);
}

std::vector<Destination> RecipientFieldState::results() const
{
    // m_share is a QPointer and turns null when the model is destroyed; the field then offers
    // nothing.
    if (!m_share)
        return {};
    auto all = SlackShare::filter(m_share->destinations(), m_share->query());
    if (all.size() > size_t(resultCap))
        all.resize(resultCap);
    return all;
}

RecipientFieldState::Face RecipientFieldState::face() const
{
    // An open list forces the input face even with a destination selected, so startSearch can
    // offer a replacement without clearing the choice.
    return m_share && m_share->selected() && !m_open ? Face::chip : Face::input;
}

bool RecipientFieldState::showsList() const
{
    return m_open && !results().empty();
}

bool RecipientFieldState::isTinted(int index, const QString &id) const
{
    // The two conditions are independent, so two rows can be tinted at once.
    return index == m_highlighted || (m_hovered && *m_hovered == id);
}

int RecipientFieldState::listHeight(int count)
{
    // 3 results give 3 * 32 + 12 = 108 and 20 give 8 * 32 + 12 = 268; a count of zero or less
    // leaves the 12 of padding.
    return std::min(visibleRows, std::max(0, count)) * rowHeight + 2 * listPadding;
}

QString RecipientFieldState::icon(Destination::Kind kind)
{
    switch (kind) {
    case Destination::Kind::me:
    case Destination::Kind::person:
        return u"person"_symbol;
    case Destination::Kind::group:
        return u"person.2"_symbol;
    case Destination::Kind::channel:
        return u"number"_symbol;
    case Destination::Kind::privateChannel:
        return u"lock"_symbol;
    }
    return u"number"_symbol;
}

void RecipientFieldState::appeared()
{
    // Assigned without the setter, so no signal goes out for this reset.
    m_highlighted = 0;
    m_hovered.reset();
    if (m_share && !m_share->selected())
        startSearch();
}

void RecipientFieldState::startSearch()
{
    if (!m_share)
        return;
    // The flag covers only signals delivered during the setQuery call, so it relies on the model
    // and this object sharing a thread.
    m_ownChange = true;
    m_share->setQuery(QString());
    m_ownChange = false;
    setHighlighted(0);
    setOpen(true);
    emit changed();
    emit focusRequested();
}

bool RecipientFieldState::key(Key key)
{
    switch (key) {
    case Key::down:
    case Key::up: {
        const int count = int(results().size());
        if (count > 0) {
            const int step = key == Key::down ? 1 : -1;
            // Clamped without wrapping: with 5 results, down on row 4 stays at 4 and up on row 0
            // stays at 0.
            setHighlighted(std::min(count - 1, std::max(0, m_highlighted + step)));
        }
        return true;
    }
    case Key::escape: {
        // Escape in the search input is the field's, whatever the list shows;
        // with the chip shown it is left to the window.
        if (!m_share || face() == Face::chip)
            return false;
        // Read before the query is cleared, because it decides below whether the list opens again.
        const bool hadText = !m_share->query().isEmpty();
        m_ownChange = true;
        m_share->setQuery(QString());
        m_ownChange = false;
        // Closing comes before the face() test below: while the list is open, face() gives the
        // input even when a destination is selected.
        setOpen(false);
        // Emptying the text is a change of the query: while the search input
        // stays (nothing was chosen before), the list opens again on every
        // destination; a second Escape then closes it.
        if (hadText && face() == Face::input) {
            setHighlighted(0);
            setOpen(true);
        }
        emit changed();
        return true;
    }
    case Key::returnKey:
        // Return counts as used even when nothing could be picked.
        pickHighlighted();
        return true;
    }
    return false;
}

void RecipientFieldState::edit(const QString &text)
{
    if (m_share)
        m_share->setQuery(text);
}

void RecipientFieldState::pickHighlighted()
{
    const auto list = results();
    // The highlight is not clamped when the destinations change, so it can lie past a shortened
    // list; nothing is picked then.
    if (m_highlighted >= 0 && m_highlighted < int(list.size()))
        pick(list[size_t(m_highlighted)]);
}

void RecipientFieldState::pick(const Destination &destination)
{
    if (!m_share)
        return;
    // The choice is stored before the list closes, so listeners to openChanged already find the
    // chip as the face.
    m_share->setSelected(destination);
    m_ownChange = true;
    m_share->setQuery(QString());
    m_ownChange = false;
    setOpen(false);
    emit changed();
    // Only the destination's kind is logged, not which destination it was.
    Log::shared().write(Log::Level::info, Log::Category::slack, QStringLiteral("share.recipient"), std::nullopt,
                        {{QStringLiteral("kind"), Destination::rawValue(destination.kind)}});
}

void RecipientFieldState::hoverEntered(const QString &id)
{
    if (m_hovered == id)
        return;
    m_hovered = id;
    emit changed();
}

void RecipientFieldState::hoverLeft(const QString &id)
{
    // The entry into the next row may come before the exit from this one.
    if (m_hovered != id)
        return;
    m_hovered.reset();
    emit changed();
}

void RecipientFieldState::queryChanged()
{
    // Any change of the query while the search input shows (typing, pasting,
    // the model's own change) opens the list on its first row.
    if (m_ownChange || face() != Face::input)
        return;
    setHighlighted(0);
    setOpen(true);
    emit changed();
}

void RecipientFieldState::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged(open);
}

void RecipientFieldState::setHighlighted(int index)
{
    if (m_highlighted == index)
        return;
    m_highlighted = index;
    emit highlightMoved(index);
    emit changed();
}
