// What assistive technology finds by walking down from the application: the
// popup beside the tray item is one of its windows, with its controls.
#include "AppUI/ApplicationAccessible.h"
#include "AppUI/PopupHost.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The interface below `from` (itself included) whose object is `object`, by walking down.
QAccessibleInterface *reach(QAccessibleInterface *from, QObject *object, int depth = 0)
{
    if (!from || depth > 20)
        return nullptr;
    if (from->object() == object)
        return from;
    for (int i = 0; i < from->childCount(); ++i) {
        if (QAccessibleInterface *found = reach(from->child(i), object, depth + 1))
            return found;
    }
    return nullptr;
}

TEST(ApplicationAccessible, ThePopupIsAWindowOfTheApplicationWithItsControls)
{
    auto *root = new QWidget;
    // Asked while it has no parent yet, as an event may ask.
    ApplicationAccessible::install();
    ASSERT_NE(QAccessible::queryAccessibleInterface(root), nullptr);
    auto *column = new QVBoxLayout(root);
    auto *field = new QLineEdit;
    field->setAccessibleName(QStringLiteral("Search meetings and notes"));
    auto *button = new QPushButton(QStringLiteral("Settings"));
    column->addWidget(field);
    column->addWidget(button);
    PopupHost host(root, PopupHost::Mode::popup);
    ASSERT_TRUE(host.windowFlags().testFlag(Qt::Popup));
    host.open(std::nullopt);
    ASSERT_TRUE(host.isVisible());

    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->role(), QAccessible::Application);
    int index = -1;
    for (int i = 0; i < application->childCount(); ++i) {
        if (application->child(i) && application->child(i)->object() == &host)
            index = i;
    }
    ASSERT_GE(index, 0) << "the popup is not among the application's " << application->childCount() << " windows";
    QAccessibleInterface *window = application->child(index);
    EXPECT_EQ(application->indexOfChild(window), index);
    ASSERT_NE(window->parent(), nullptr);
    EXPECT_EQ(window->parent()->object(), qApp);
    EXPECT_EQ(window->text(QAccessible::Name), "Quorvanta");
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_FALSE(window->state().invisible);

    QAccessibleInterface *reachedField = reach(application, field);
    ASSERT_NE(reachedField, nullptr) << "the search field cannot be reached from the application";
    EXPECT_EQ(reachedField->text(QAccessible::Name), "Search meetings and notes");
    EXPECT_EQ(reachedField->role(), QAccessible::EditableText);
    // The plain widget inside is no window, though it was made before it had a parent.
    QAccessibleInterface *content = reach(application, root);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->role(), QAccessible::Client);
    QAccessibleInterface *reachedButton = reach(application, button);
    ASSERT_NE(reachedButton, nullptr);
    EXPECT_EQ(reachedButton->text(QAccessible::Name), "Settings");
    host.close();
}

// A submenu names its menu as its parent: the application leaves it out, so
// that every window it lists names it back.
TEST(ApplicationAccessible, EveryListedWindowNamesTheApplicationAsItsParent)
{
    auto *root = new QWidget;
    PopupHost host(root, PopupHost::Mode::popup);
    host.open(std::nullopt);
    QMenu menu;
    QMenu *submenu = menu.addMenu(QStringLiteral("More"));
    submenu->addAction(QStringLiteral("One"));
    menu.popup(QPoint(10, 10));
    submenu->popup(QPoint(60, 10));

    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    for (int i = 0; i < application->childCount(); ++i) {
        QAccessibleInterface *child = application->child(i);
        ASSERT_NE(child, nullptr) << i;
        ASSERT_NE(child->parent(), nullptr) << i;
        EXPECT_EQ(child->parent()->object(), qApp) << child->object()->metaObject()->className();
        EXPECT_EQ(application->indexOfChild(child), i);
    }
    submenu->hide();
    menu.hide();
    host.close();
}

} // namespace
