#include "AppUI/AppDelegate.h"

#include "Alerts/AlertCoordinator.h"
#include "Alerts/SystemNotifier.h"
#include "Alerts/SystemQuietState.h"
#include "Views/Alerts/AlertPanelController.h"
#include "App/AppModel.h"
#include "Diagnostics/InstalledProduct.h"
#include "Platform/SystemTimeZone.h"
#include "Presentation/MeetingCount.h"
#include "App/RestartBlocker.h"
#include "AppUI/PopoverRoot.h"
#include "App/UpdaterConnection.h"
#include "Distribution/Updater.h"
#include "Views/Settings/UpdateCheckWindow.h"
#include "Diagnostics/CrashReporter.h"
#include "Presentation/Theme.h"
#include "Support/AppLanguage.h"
#include "Support/DayKey.h"
#include "Support/Log.h"
#include "Views/Feedback/FeedbackWindowController.h"
#include "Views/Settings/SettingsWindowController.h"
#include "Views/Editor/NoteEditor.h"
#include "Views/Shared/RatingButtons.h"
#include "Views/Shared/ApplicationLook.h"
#include "Diagnostics/ErrorReporting.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The app's own model, with the alerts built here above it: the floating
// panels, the desktop's notifications (only for an installed product) and
// the desktop's quiet state, which the model also asks before a brief's
// notification.
AppModel::Dependencies appModelDependencies()
{
    AppModel::Dependencies model = AppModel::standard();
    const std::shared_ptr<SystemQuietState> quiet = SystemQuietState::system();

    SystemNotifier::Dependencies notifications;
    notifications.clock = model.clock;
    notifications.timeZone = model.timeZone;
    notifications.meetingCountLabel = &MeetingCount::label;
    notifications.openPopover = [] { AppActions::call(AppActions::openPopover); };
    notifications.enabled = InstalledProduct::current()->isBundled();

    AlertPanelController::Dependencies panels;
    panels.clock = model.clock;

    AlertCoordinator::Dependencies alerts;
    alerts.clock = model.clock;
    alerts.defaults = model.defaults;
    alerts.quiet = quiet;
    alerts.panels = std::make_shared<AlertPanelController>(std::move(panels));
    alerts.notifier = std::make_shared<SystemNotifier>(std::move(notifications));

    model.alerts = std::make_shared<AlertCoordinator>(std::move(alerts));
    model.systemQuiet = [quiet] { return quiet->current().has_value(); };
    return model;
}

bool askToQuitLosingNotes()
{
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Quorvanta"));
    box.setTextFormat(Qt::PlainText);
    box.setText(AppDelegate::tr("Some note edits can't be saved."));
    box.setInformativeText(AppDelegate::tr("The disk may be full. If you quit now, the edits are lost."));
    QPushButton *quit = box.addButton(AppDelegate::tr("Quit Anyway"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(AppDelegate::tr("Don't Quit"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    ErrorReporting::modalGuard().willShowModal();
    box.exec();
    ErrorReporting::modalGuard().didShowModal();
    return box.clickedButton() == quit;
}

} // namespace

AppDelegate::Dependencies AppDelegate::standard()
{
    Dependencies deps;
    deps.prepareStatusItem = [] { StatusItemController::connectStandardBusAhead(); };
    deps.installCrashReporting = [] { CrashReporter::install(); };
    deps.fixLanguage = [] {
        AppLanguage::atLaunch();
        AppLanguage::applyAtLaunch(*QCoreApplication::instance());
    };
    deps.followDesktopLook = [] {
        Theme::shared().useDesktopSources();
        ApplicationLook::follow();
    };
    deps.model = []() -> AppModel & {
        static AppModel *model = [] {
            auto *made = new AppModel(appModelDependencies());
            AppModel::setShared(made);
            return made;
        }();
        return *model;
    };
    deps.makeStatusController = [](AppModel &model) {
        StatusItemController::Dependencies deps = StatusItemController::standard();
        deps.root = &PopoverRoot::menuContent;
        return std::make_unique<StatusItemController>(model, std::move(deps));
    };
    deps.updater = std::make_shared<UpdaterConnection>(Updater::shared(), [] { UpdateCheckWindow::shared().present(); });
    deps.idle = makeSystemIdleTimeSource();
    deps.showSettings = [](std::optional<AppActions::SettingsPane> pane) {
        SettingsWindowController::shared().show(pane);
    };
    deps.markCleanExit = [](const QString &reason) { CrashReporter::markCleanExit(reason); };
    deps.endEditing = [] { NoteEditor::endEveryEditor(); };
    deps.confirmQuitLosingNotes = askToQuitLosingNotes;
    deps.quitApplication = [] { QCoreApplication::quit(); };
    deps.clock = Async::Clock::system();
    deps.timeZone = &SystemTimeZone::current;
    return deps;
}

AppDelegate::AppDelegate(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

AppDelegate::~AppDelegate()
{
    // The hooks hold the controller weakly; once it is gone they do nothing
    // that needs it. Unbind them so nothing calls into a delegate that is gone.
    AppActions::openSettings = nullptr;
    AppActions::openSettingsPane = nullptr;
    AppActions::openPopover = nullptr;
    AppActions::closePopover = nullptr;
    AppActions::quit = nullptr;
    RatingButtons::setFeedbackPresenter({});
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Like the single-instance claim before it, only a bus connection: what
    // could fail in this launch comes after the crash reporting below.
    if (m_deps.prepareStatusItem)
        m_deps.prepareStatusItem();
    if (m_deps.installCrashReporting)
        m_deps.installCrashReporting();
    if (m_deps.fixLanguage)
        m_deps.fixLanguage();
    if (m_deps.followDesktopLook)
        m_deps.followDesktopLook();

    AppModel &model = m_deps.model();
    m_model = &model;
    m_statusController = m_deps.makeStatusController(model);
    connect(m_statusController.get(), &StatusItemController::settingsRequested, this, &AppDelegate::openSettings);
    connect(m_statusController.get(), &StatusItemController::checkForUpdatesRequested, this, &AppDelegate::checkForUpdates);
    connect(m_statusController.get(), &StatusItemController::quitRequested, this, &AppDelegate::quit, Qt::QueuedConnection);

    QPointer<StatusItemController> controller(m_statusController.get());
    auto showSettings = m_deps.showSettings;
    AppActions::openSettings = [controller, showSettings] {
        if (controller)
            controller->closePopover();
        if (showSettings)
            showSettings(std::nullopt);
    };
    AppActions::openSettingsPane = [controller, showSettings](AppActions::SettingsPane pane) {
        if (controller)
            controller->closePopover();
        if (showSettings)
            showSettings(pane);
    };
    AppActions::openPopover = [controller] {
        if (controller)
            controller->show();
    };
    AppActions::closePopover = [controller] {
        if (controller)
            controller->closePopover();
    };
    QPointer<AppDelegate> self(this);
    AppActions::quit = [self] {
        if (self)
            self->quit();
    };

    // A thumbs-down anywhere opens the one feedback window.
    RatingButtons::setFeedbackPresenter([](const FeedbackContext &context, const QString &prompt) {
        FeedbackWindowController::shared().show(context, prompt);
    });

    // The model's work (the keyring, the snapshot, the search index, the
    // alerts) and the updater start once the item is in the tray: the panel
    // shows the item without waiting for them.
    const auto startServices = [this] {
        m_model->start();
        m_deps.updater->setRestartBlocker([this] { return restartBlocker(); });
        m_deps.updater->start();
    };
    if (m_statusController->isItemShown())
        startServices();
    else
        connect(m_statusController.get(), &StatusItemController::itemShown, this, startServices, Qt::SingleShotConnection);
}

void AppDelegate::quit()
{
    if (m_askingToQuit || m_terminated)
        return;
    // What the open editors hold is handed over and written now: the
    // question below is asked only when some of it cannot be kept.
    if (m_deps.endEditing)
        m_deps.endEditing();
    if (m_model && !m_model->keepNotesNow()) {
        AppActions::call(AppActions::closePopover);
        m_askingToQuit = true;
        const bool quitAnyway = m_deps.confirmQuitLosingNotes && m_deps.confirmQuitLosingNotes();
        m_askingToQuit = false;
        if (!quitAnyway)
            return;
    }
    if (m_deps.quitApplication)
        m_deps.quitApplication();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // In this order, whatever ends the app (its Quit, a termination signal):
    // the open editors hand over their text, the model writes it after what
    // is queued (edits no file can take are noted for the next start), what
    // else the model writes (the day snapshot) lands, and only then is the
    // exit recorded as clean.
    if (m_deps.endEditing)
        m_deps.endEditing();
    if (m_model)
        m_model->saveNotesAtQuit();
    AppModel::waitForFileWrites();
    if (m_deps.markCleanExit)
        m_deps.markCleanExit(QStringLiteral("quit"));
}

void AppDelegate::openSettings()
{
    AppActions::call(AppActions::openSettings);
}

void AppDelegate::checkForUpdates()
{
    m_deps.updater->checkForUpdates();
}

std::optional<UpdateTiming::Blocker> AppDelegate::restartBlocker() const
{
    if (!m_model)
        return std::nullopt;
    const AppModel &model = *m_model;
    RestartBlocker::State state;
    state.now = m_deps.clock->now();
    state.meetings = model.meetings();
    state.idle = m_deps.idle ? m_deps.idle->idleSeconds() : std::nullopt;
    state.popoverShown = m_statusController && m_statusController->isPopoverShown();
    const auto &answer = model.searchAnswer();
    state.busy = RestartBlocker::isBusy(model.prep(), model.briefGeneratingDays(), DayKey::of(state.now, m_deps.timeZone()),
                                        answer && answer->isLoading);
    return RestartBlocker::decide(state);
}
