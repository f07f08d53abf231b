/*
 * Gives agenda rows their own accessibility interface through a factory registered with Qt. The
 * action names double as identifiers: actionNames() offers them and doAction() compares against
 * the same strings, so both must take them from AgendaRowContent.
 */
#include "Views/Meeting/AgendaRowAccessible.h"

#include "Presentation/AgendaRowContent.h"
#include "Views/Meeting/AgendaRow.h"

namespace {
// Null for any other object lets Qt go on to its other factories.
QAccessibleInterface *makeAgendaRowInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("AgendaRow")) {
        if (auto *row = qobject_cast<AgendaRow *>(object))
            return new AgendaRowAccessible(row);
    }
    return nullptr;
}
} // namespace

AgendaRowAccessible::AgendaRowAccessible(AgendaRow *row) : QAccessibleWidget(row, QAccessible::ListItem) {}

void AgendaRowAccessible::install()
{
    // The static's initializer runs once, however many rows call this.
    static const bool installed = [] {
        QAccessible::installFactory(makeAgendaRowInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

AgendaRow *AgendaRowAccessible::row() const
{
    // The cast holds because the constructor accepts nothing but an AgendaRow.
    return static_cast<AgendaRow *>(widget());
}

QStringList AgendaRowAccessible::actionNames() const
{
    // The row's own actions come after those of the base class, which stay available.
    return QAccessibleWidget::actionNames() << AgendaRowContent::prepHelp() << AgendaRowContent::joinActionName();
}

QString AgendaRowAccessible::localizedActionName(const QString &actionName) const
{
    // The names are already the user's language.
    if (actionName == AgendaRowContent::prepHelp() || actionName == AgendaRowContent::joinActionName())
        return actionName;
    return QAccessibleWidget::localizedActionName(actionName);
}

QString AgendaRowAccessible::localizedActionDescription(const QString &actionName) const
{
    if (actionName == AgendaRowContent::prepHelp() || actionName == AgendaRowContent::joinActionName())
        return actionName;
    return QAccessibleWidget::localizedActionDescription(actionName);
}

void AgendaRowAccessible::doAction(const QString &actionName)
{
    // An interface can outlive its row; widget() is null then.
    if (!widget())
        return;
    if (actionName == AgendaRowContent::prepHelp())
        row()->togglePrep();
    else if (actionName == AgendaRowContent::joinActionName())
        row()->join();
    else
        QAccessibleWidget::doAction(actionName);
}
