/*
 * Computes the role afresh at each query; with the widget gone it reports Client.
 */
#include "AppUI/WindowAccessible.h"

#include <QWidget>

WindowAccessible::WindowAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Client) {}

QAccessible::Role WindowAccessible::role() const
{
    return widget() && widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
}
