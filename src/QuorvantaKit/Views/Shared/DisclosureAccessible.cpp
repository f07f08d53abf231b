/*
 * Hands Qt an accessibility interface for buttons that declare an `expanded` property. install()
 * registers the factory, Qt calls it when it needs an interface for an object, and the interface
 * then reads the button's properties live on each query. Changes are pushed separately through
 * announce().
 */
#include "Views/Shared/DisclosureAccessible.h"

#include <QAbstractButton>
#include <QVariant>

namespace {
constexpr const char *expandedProperty = "expanded";
constexpr const char *foldableProperty = "foldable";

// indexOfProperty() finds declared properties only, so a dynamic property named `expanded` does
// not make a button a disclosure.
bool isDisclosure(QObject *object)
{
    return qobject_cast<QAbstractButton *>(object)
           && object->metaObject()->indexOfProperty(expandedProperty) >= 0;
}

QAccessibleInterface *makeDisclosureInterface(const QString &className, QObject *object)
{
    // Asked once per class of the object, most derived first: answer at the first.
    if (!object || className != QLatin1String(object->metaObject()->className()) || !isDisclosure(object))
        return nullptr;
    return new DisclosureAccessible(static_cast<QAbstractButton *>(object));
}
} // namespace

DisclosureAccessible::DisclosureAccessible(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

void DisclosureAccessible::install()
{
    // The static initialiser registers the factory once, however often headers are built.
    static const bool installed = [] {
        QAccessible::installFactory(makeDisclosureInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void DisclosureAccessible::announce(QAbstractButton *button)
{
    QAccessible::State changed;
    // In this event a set bit means that the state changed, not that it is on. Opening and closing
    // flip both bits, so both are set either way.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

QAbstractButton *DisclosureAccessible::button() const
{
    return static_cast<QAbstractButton *>(widget());
}

QString DisclosureAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && button() && button()->accessibleName().isEmpty())
        return button()->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State DisclosureAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The button may be gone while the interface still lives.
    if (!button())
        return state;
    const bool expanded = button()->property(expandedProperty).toBool();
    const QVariant foldable = button()->property(foldableProperty);
    // A button without a `foldable` property counts as expandable.
    state.expandable = !foldable.isValid() || foldable.toBool();
    state.expanded = expanded;
    state.collapsed = !expanded;
    state.pressed = button()->isDown();
    return state;
}

QStringList DisclosureAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    if (button() && button()->isEnabled())
        names.prepend(pressAction());
    return names;
}

void DisclosureAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && button() && button()->isEnabled())
        button()->click();
    else
        QAccessibleWidget::doAction(actionName);
}
