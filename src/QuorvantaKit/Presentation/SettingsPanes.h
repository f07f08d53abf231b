#pragma once

#include "App/AppActions.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

// The settings window's tabs, in tab order, with what the window needs of
// each: its raw name (the feedback screen is "settings." followed by it), its
// tab title, its fixed height (every pane is 580 wide) and its tab symbol.
class SettingsPanes {
    Q_DECLARE_TR_FUNCTIONS(SettingsWindow)
public:
    using Pane = AppActions::SettingsPane;

    static constexpr int width = 580;

    static const QList<Pane> &allCases();
    // "general", "accounts", "alerts", "ai", "about".
    static QString rawValue(Pane pane);
    // An exact, case-sensitive match of a raw value; none for anything else.
    static std::optional<Pane> fromRaw(const QString &raw);
    // The localised tab title.
    static QString title(Pane pane);
    static int height(Pane pane);
    // The symbol of the tab ("kavri" is the drawn AI mark).
    static QString tabSymbol(Pane pane);
    // The feedback screen name of a pane.
    static QString screen(Pane pane);
};
