#pragma once

#include "App/AppActions.h"
#include "AppUI/StatusItemController.h"
#include "App/UpdaterControl.h"
#include "Distribution/UpdateTiming.h"
#include "Platform/IdleTimeSource.h"
#include "Support/Async.h"

#include <QObject>
#include <QPointer>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class AppModel;

// Wires the long-lived objects together once launching has finished, in
// this order: crash reporting, the interface language, the model, the tray
// item and its popup, the global window hooks, the model's start, and the
// updater with its restart blocker. It answers the tray menu's commands, and
// ends the app the one way every end takes: the open note editors hand over
// their text, the note edits are written, and the exit is recorded as clean.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        // Starts, off the main thread, what the tray item needs and takes a
        // while (its bus connection), so that it is ready when the item is made.
        std::function<void()> prepareStatusItem;
        std::function<void()> installCrashReporting;
        std::function<void()> fixLanguage;
        // Follows the desktop's colour scheme and reduced-motion setting.
        std::function<void()> followDesktopLook;
        std::function<AppModel &()> model;
        std::function<std::unique_ptr<StatusItemController>(AppModel &)> makeStatusController;
        std::shared_ptr<UpdaterControl> updater;
        std::shared_ptr<IdleTimeSource> idle;
        // Shows the settings window, on a tab when one is given.
        std::function<void(std::optional<AppActions::SettingsPane>)> showSettings;
        std::function<void(const QString &reason)> markCleanExit;
        // Ends editing in every open note editor, which hands its text to the model.
        std::function<void()> endEditing;
        // Asks whether to quit although note edits cannot be saved; true to quit.
        std::function<bool()> confirmQuitLosingNotes;
        // Ends the application's event loop (QCoreApplication::quit).
        std::function<void()> quitApplication;
        std::shared_ptr<Async::Clock> clock;
        std::function<QTimeZone()> timeZone;
    };
    // The running app's own.
    static Dependencies standard();

    explicit AppDelegate(Dependencies dependencies);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // The user's Quit: when note edits cannot be saved anywhere, asks first.
    void quit();

    // The menu's commands.
    void openSettings();
    void checkForUpdates();

    // Whether a downloaded update must wait before it restarts the app; none when it may restart now.
    std::optional<UpdateTiming::Blocker> restartBlocker() const;

    StatusItemController *statusController() const { return m_statusController.get(); }

private:
    Dependencies m_deps;
    AppModel *m_model = nullptr;
    std::unique_ptr<StatusItemController> m_statusController;
    bool m_terminated = false;
    bool m_askingToQuit = false;
};
