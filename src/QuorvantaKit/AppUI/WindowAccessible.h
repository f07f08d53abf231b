#pragma once

#include <QAccessibleWidget>

// What assistive technology sees of a plain widget: a window while it is a
// top-level window (the tray popup, an alert panel), otherwise the client
// area Qt makes of it. The role follows the widget, so a widget made before
// it was placed in a layout is no window once it is.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *widget);

    QAccessible::Role role() const override;
};
