#pragma once

#include <QAccessibleObject>

// What assistive technology sees as the application: every window the app
// shows, the popup beside the tray item included. Qt's own application
// object leaves out windows of the popup type (it expects menus, which screen
// readers follow through their events), but the tray popup is the app's main
// window: left out, nothing in it can be reached by walking the tree. A popup
// is listed only when it names the application as its parent, so the tree
// reads the same from either end.
class ApplicationAccessible final : public QAccessibleApplication {
public:
    // Makes Qt build this interface for the application, and a window's
    // (WindowAccessible) for its plain widgets; safe to call often. An
    // application interface Qt built before is dropped, so the next reader
    // gets this one.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    // The objects of the application's windows, in the order Qt keeps them.
    static QObjectList windows();
};
