#pragma once

#include <QCoreApplication>
#include <QString>

// The title of one of the app's own windows: what it shows, then the app's
// name ("General — Quorvanta"), so that a taskbar or window list entry says
// whose window it is.
class WindowTitle {
    Q_DECLARE_TR_FUNCTIONS(WindowTitle)
public:
    static QString of(const QString &name);
};
