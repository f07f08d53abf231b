/*
 * Defines the hooks, empty at first; invoking an empty std::function directly throws, hence
 * call().
 */
#include "App/AppActions.h"

std::function<void()> AppActions::openSettings;
std::function<void(AppActions::SettingsPane pane)> AppActions::openSettingsPane;
std::function<void()> AppActions::openPopover;
std::function<void()> AppActions::closePopover;
std::function<void()> AppActions::quit;
