/*
 * Holds the popup's shared state and signals only real changes. Each setter stores the value
 * before it emits, so a slot that reads back sees the new one.
 */
#include "Presentation/PopoverViewState.h"

void PopoverViewState::setExpandedID(std::optional<QString> id)
{
    if (m_expandedID == id)
        return;
    m_expandedID = std::move(id);
    emit expandedIDChanged();
}

void PopoverViewState::setExpanded(const QString &id, bool expanded)
{
    if (expanded)
        setExpandedID(id);
    else if (m_expandedID == id)
        setExpandedID(std::nullopt);
}

void PopoverViewState::setShowEarlier(bool show)
{
    if (m_showEarlier == show)
        return;
    m_showEarlier = show;
    emit showEarlierChanged();
}
