/*
 * Keeps the set of contributors now editing, and emits only when it turns empty or stops being
 * empty.
 */
#include "Presentation/TextEditingKey.h"

void TextEditingKey::contribute(const QObject *contributor, bool editing)
{
    const bool before = value();
    if (editing && !m_editing.contains(contributor)) {
        m_editing.insert(contributor);
        // Made once per entry, so repeated calls add no second connection.
        connect(contributor, &QObject::destroyed, this, [this, contributor] { contribute(contributor, false); });
    } else if (!editing && m_editing.remove(contributor)) {
        disconnect(contributor, &QObject::destroyed, this, nullptr);
    }
    if (value() != before)
        emit changed(value());
}
