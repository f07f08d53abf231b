/*
 * Gives assistive technology an application object whose children are the app's windows.
 * Installing registers a factory that Qt asks for interfaces; it answers for the application
 * object and for plain widgets. The child calls share one list, rebuilt from the current top-level
 * windows each time, so an index holds only until a window comes or goes.
 */
#include "AppUI/ApplicationAccessible.h"

#include "AppUI/WindowAccessible.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {
QAccessibleInterface *makeInterface(const QString &className, QObject *object)
{
    if (!object)
        return nullptr;
    if (object == QCoreApplication::instance())
        return new ApplicationAccessible;
    // Asked once per class of the object, most derived first: a widget of no
    // more particular kind reaches "QWidget".
    if (className == QLatin1String("QWidget") && object->isWidgetType())
        return new WindowAccessible(static_cast<QWidget *>(object));
    // Null passes the object on to Qt's next factory or class name.
    return nullptr;
}
} // namespace

void ApplicationAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
    // Qt caches one interface per object, so one made before the factory was installed would stay
    // in use; dropping it lets the next query reach makeInterface.
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    if (current && !dynamic_cast<ApplicationAccessible *>(current))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

QObjectList ApplicationAccessible::windows()
{
    QObjectList list;
    QObject *application = QCoreApplication::instance();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Desktop)
            continue;
        QAccessibleInterface *root = window->accessibleRoot();
        if (!root || !root->object())
            continue;
        // A popup is listed only if its own interface names the application as parent, so both
        // directions of the tree agree.
        if (window->type() == Qt::Popup) {
            QAccessibleInterface *parent = root->parent();
            if (!parent || parent->object() != application)
                continue;
        }
        list.append(root->object());
    }
    return list;
}

int ApplicationAccessible::childCount() const
{
    return int(windows().size());
}

QAccessibleInterface *ApplicationAccessible::child(int index) const
{
    const QObjectList list = windows();
    if (index < 0 || index >= list.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(list.at(index));
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || !child->object())
        return -1;
    return int(windows().indexOf(child->object()));
}
