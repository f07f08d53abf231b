#pragma once

#include <QObject>
#include <QSet>

// Whether any text is being edited below a view root: true while at least one
// contributor says so. The root holds one and turns its own keyboard
// shortcuts off while it is true; a contributor that goes away stops counting.
class TextEditingKey final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY changed)
public:
    using QObject::QObject;

    bool value() const { return !m_editing.isEmpty(); }

    // Records what `contributor` says now.
    void contribute(const QObject *contributor, bool editing);

signals:
    void changed(bool value);

private:
    QSet<const QObject *> m_editing;
};
