#pragma once

#include "Presentation/TextEditingKey.h"

#include <QObject>
#include <QString>

#include <optional>

// What the popup remembers between openings and shares between its root view
// and the agenda inside it: the one unfolded meeting, whether today's
// "Earlier" section is open, and whether a note is being edited below it.
// Closing and reopening the popup keeps the same state.
class PopoverViewState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The id of the one unfolded meeting card or row, if any.
    const std::optional<QString> &expandedID() const { return m_expandedID; }
    void setExpandedID(std::optional<QString> id);

    // Reading and writing one meeting's unfolding: true exactly when it is the
    // unfolded one; unfolding it folds whatever was unfolded, folding it
    // leaves nothing unfolded.
    bool isExpanded(const QString &id) const { return m_expandedID == id; }
    void setExpanded(const QString &id, bool expanded);

    bool showEarlier() const { return m_showEarlier; }
    void setShowEarlier(bool show);

    // Note editors below the root contribute here; the root turns the day
    // navigator's shortcuts off while it is true.
    TextEditingKey &editing() { return m_editing; }
    bool editingNote() const { return m_editing.value(); }

signals:
    void expandedIDChanged();
    void showEarlierChanged();

private:
    std::optional<QString> m_expandedID;
    bool m_showEarlier = false;
    TextEditingKey m_editing;
};
