#pragma once

#include "Distribution/Updater.h"

#include <QCoreApplication>
#include <QString>

// What the "Check for Updates…" window shows in each phase of a check the
// user asked for: a title, a line under it, the release notes of an update,
// whether a spinner turns, and its buttons.
class UpdateCheckContent {
    Q_DECLARE_TR_FUNCTIONS(UpdateCheckWindow)
public:
    enum class Button { installAndRelaunch, later, ok };

    QString title;
    QString detail;
    QString notes; // shown only when not empty
    bool spinner = false;
    // Left to right; the last one is the default button.
    QList<Button> buttons;

    bool operator==(const UpdateCheckContent &) const = default;

    // `running` is the running app's display version.
    static UpdateCheckContent of(const Updater::UserCheck &check, const QString &running);
    static QString buttonTitle(Button button);
    static QString windowTitle();

    static constexpr int width = 440;
    static constexpr int padding = 20;
    static constexpr int spacing = 10;
    static constexpr int notesHeight = 160;
    static constexpr qreal titleSize = 15;
    static constexpr qreal detailSize = 12;
};
