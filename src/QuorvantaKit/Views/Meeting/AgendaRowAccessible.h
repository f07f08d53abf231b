#pragma once

#include <QAccessibleWidget>

class AgendaRow;

// What assistive technology sees of an agenda row: one element holding the
// row's children, named by the meeting's title, with two actions of its own:
// "Prep note" opens or closes the note card, "Join" opens the join link (and
// does nothing when the meeting has none). Both run the same code as the
// row's buttons.
class AgendaRowAccessible final : public QAccessibleWidget {
public:
    explicit AgendaRowAccessible(AgendaRow *row);

    // Makes Qt build this interface for every agenda row; safe to call often.
    static void install();

    QStringList actionNames() const override;
    QString localizedActionName(const QString &actionName) const override;
    QString localizedActionDescription(const QString &actionName) const override;
    void doAction(const QString &actionName) override;

private:
    AgendaRow *row() const;
};
