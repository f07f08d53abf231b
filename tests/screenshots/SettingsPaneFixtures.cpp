// The settings window's Alerts, AI and About tabs and the update status, in their states.
#include "ViewCatalogue.h"

#include "Distribution/Updater.h"
#include "Presentation/SettingsPanes.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/AIPane.h"
#include "Views/Settings/AboutPane.h"
#include "Views/Settings/AlertsPane.h"
#include "Views/Settings/SettingsWindowController.h"
#include "Views/Settings/UpdateStatusView.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using ViewCatalogue::text;
using Pane = SettingsPanes::Pane;

namespace {

// An updater whose state the fixture sets; nothing is ever checked or installed.
class FixtureUpdater : public Updater {
public:
    // Writes the started flag and the status straight into the base class, so any state can be
    // shown without a check having led to it.
    explicit FixtureUpdater(Status status, bool controller = false)
    {
        m_started = controller;
        setStatus(std::move(status));
    }
};

// Settings of their own for each view, starting from the registered defaults.
UserDefaults *freshDefaults(QObject *owner)
{
    // The folder is static and lasts until the program ends, so the files in it outlive the panes
    // that use them. The counter is raised before use, giving settings-1.conf, settings-2.conf and
    // so on. No two views share a file, so a value set for one cannot show up in another.
    static QTemporaryDir dir;
    static int count = 0;
    auto *defaults = new UserDefaults(dir.filePath(QStringLiteral("settings-%1.conf").arg(++count)), owner);
    AppSettings::registerDefaults(*defaults);
    return defaults;
}

// Returns the pane it was given, fitted to its tab. Call it last: anything that changes the pane's
// content afterwards is not part of the fit.
QWidget *sizedPane(QWidget *pane, Pane which)
{
    SettingsWindowController::fitPane(pane, which);
    return pane;
}

// The settings callback runs before the pane is built, so the pane starts from the changed values
// and does not have to react to them. An empty doNotDisturb means that the state could not be
// read, which differs from false.
QWidget *alerts(std::optional<bool> doNotDisturb, const std::function<void(UserDefaults &)> &settings)
{
    // The defaults are needed before there is a pane to own them, so they start out under this
    // helper object. It becomes a child of the pane below, and Qt deletes children after the
    // pane's own destructor has run, so the pane can use its settings until then.
    auto *holder = new QObject;
    UserDefaults *defaults = freshDefaults(holder);
    settings(*defaults);
    AlertsPane::Dependencies deps;
    deps.defaults = defaults;
    // A fixed list, so the picture does not depend on the sounds installed on the machine.
    deps.sounds = {QStringLiteral("Glass"), QStringLiteral("bell"), QStringLiteral("complete"),
                   QStringLiteral("message-new-instant")};
    deps.doNotDisturb = [doNotDisturb] { return doNotDisturb; };
    auto *pane = new AlertsPane(deps);
    holder->setParent(pane);
    return sizedPane(pane, Pane::alerts);
}

// Takes two callbacks that run at different times: settings changes the stored values before the
// pane exists, state acts on the finished pane, for example to show usage. Both come before the
// fitting, so their effect counts towards the size.
QWidget *ai(const std::function<void(AIPane &)> &state, bool email, bool slack,
            const std::function<void(UserDefaults &)> &settings = {})
{
    auto *holder = new QObject;
    UserDefaults *defaults = freshDefaults(holder);
    // The argument is optional, and calling an empty std::function throws, so it is tested first.
    if (settings)
        settings(*defaults);
    AIPane::Dependencies deps;
    deps.defaults = defaults;
    deps.emailConnected = [email] { return email; };
    deps.slackConnected = [slack] { return slack; };
    auto *pane = new AIPane(nullptr, deps);
    holder->setParent(pane);
    state(*pane);
    return sizedPane(pane, Pane::ai);
}

// What a view of the About tab can vary. The defaults describe a quiet state, with an idle updater
// that is not started and no reporting, so each view names only what differs.
struct AboutState {
    Updater::Status status = Updater::Status::of(Updater::Status::Kind::idle);
    bool controller = false;
    bool running = false;
    // Three cases: unset leaves the registered default in place, while true and false are written
    // as an explicit choice.
    std::optional<bool> reportsSetting;
    bool packaged = false;
    bool pressTest = false;
    bool testWorks = true;
};

// Builds the tab in the same order as the other panes: settings, dependencies, pane, press, fit.
// The updater hangs on the helper object next to the defaults and so lives as long as the pane.
QWidget *about(const AboutState &state)
{
    auto *holder = new QObject;
    UserDefaults *defaults = freshDefaults(holder);
    if (state.reportsSetting)
        defaults->set(QStringLiteral("telemetry.enabled"), *state.reportsSetting);
    auto *updater = new FixtureUpdater(state.status, state.controller);
    updater->setParent(holder);
    AboutPane::Dependencies deps;
    deps.updater = updater;
    deps.packaged = state.packaged;
    deps.defaults = defaults;
    // Version and build are fixed, so the picture stays the same from one build to the next. The
    // update shown as ready is 2.4.0, which is newer than this.
    deps.version = QStringLiteral("2.3.1");
    deps.build = QStringLiteral("417");
    deps.site = QStringLiteral("https://quorvanta.example/en");
    // Copied out because the callbacks outlive this call, while state refers to a local variable
    // of the view's factory. Capturing it by reference would leave them reading a destroyed
    // object.
    const bool running = state.running;
    const bool works = state.testWorks;
    deps.reportingRunning = [running] { return running; };
    // Reports the outcome without sending anything, so pressing the button is enough to reach the
    // result text.
    deps.sendTestReport = [works] { return works; };
    deps.probe = [] {};
    auto *pane = new AboutPane(deps);
    holder->setParent(pane);
    // Pressed before the fitting, so the text that the press brings up is included in the size.
    if (state.pressTest)
        pane->testReportButton()->click();
    return sizedPane(pane, Pane::about);
}

// The holder is a widget here, so it serves both as owner of the updater and as the surface around
// the row. The updater counts as started in every row; only the status and the packaged flag vary.
QWidget *statusRow(Updater::Status status, bool packaged = false)
{
    auto *holder = new QWidget;
    auto *updater = new FixtureUpdater(std::move(status), true);
    updater->setParent(holder);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(new UpdateStatusView(*updater, packaged), 0, Qt::AlignLeft);
    return holder;
}

} // namespace

// Registers four families: alerts, AI, About and the update row. Nothing is built here; the inner
// callbacks run when a factory does, on settings made for that one view.
void addSettingsPanes(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family alertsFamily{QStringLiteral("settings-alerts"), {}};
    alertsFamily.views.append({QStringLiteral("defaults"), [] {
                                   return alerts(true, [](UserDefaults &) {});
                               }});
    alertsFamily.views.append({QStringLiteral("outside-values-brief-off-unreadable"), [] {
                                   return alerts(std::nullopt, [](UserDefaults &d) {
                                       // Values that the pane's own choices need not contain. The
                                       // sound "Submarine", for one, is missing from the list that
                                       // alerts() hands over, so the pane has to show a stored
                                       // value it does not offer.
                                       d.set(AppSettings::Key::alertLeadMinutes, 7);
                                       d.set(AppSettings::Key::alertSoundRepeats, 4);
                                       d.set(AppSettings::Key::alertSoundName, QStringLiteral("Submarine"));
                                       d.set(AppSettings::Key::briefEnabled, false);
                                   });
                               }});
    alertsFamily.views.append({QStringLiteral("silence-off"), [] {
                                   return alerts(false, [](UserDefaults &d) {
                                       d.set(AppSettings::Key::alertSilenceDuringFocus, false);
                                       // Counted in minutes from midnight: 390 is 6 hours and 30
                                       // minutes, so 06:30.
                                       d.set(AppSettings::Key::briefMinutesAfterMidnight, 390);
                                       d.set(AppSettings::Key::briefNotify, false);
                                   });
                               }});
    families.append(alertsFamily);

    ViewCatalogue::Family aiFamily{QStringLiteral("settings-ai"), {}};
    // The state callback does nothing, so the pane stays as it was constructed, before any usage
    // has arrived.
    aiFamily.views.append({QStringLiteral("loading"), [] { return ai([](AIPane &) {}, true, true); }});
    aiFamily.views.append({QStringLiteral("usage-connected"), [] {
                               return ai([](AIPane &pane) { pane.showUsage(ManagedAI::Usage{12, 3400, 200, 100000}, {}); },
                                         true, true);
                           }});
    aiFamily.views.append({QStringLiteral("offline-not-connected-outside-values"), [] {
                               // The reverse of the view above: no usage but a message, and
                               // neither service connected. The two settings are written before
                               // the pane is built, although they come last in the call.
                               return ai(
                                   [](AIPane &pane) {
                                       pane.showUsage(std::nullopt,
                                                      text("The Internet connection appears to be offline.",
                                                           "인터넷 연결이 오프라인 상태인 것 같습니다."));
                                   },
                                   false, false,
                                   [](UserDefaults &d) {
                                       d.set(AppSettings::Key::prepEmailSearchDays, 45);
                                       d.set(AppSettings::Key::kavriModel, QStringLiteral("kavri-ultra"));
                                   });
                           }});
    families.append(aiFamily);

    using Kind = Updater::Status::Kind;
    ViewCatalogue::Family aboutFamily{QStringLiteral("settings-about"), {}};
    aboutFamily.views.append({QStringLiteral("reports-running"), [] {
                                  AboutState s;
                                  s.running = true;
                                  s.status = Updater::Status::of(Kind::upToDate);
                                  s.controller = true;
                                  return about(s);
                              }});
    aboutFamily.views.append({QStringLiteral("test-sent-ready"), [] {
                                  AboutState s;
                                  s.running = true;
                                  s.pressTest = true;
                                  s.status = Updater::Status::ready(QStringLiteral("2.4.0"));
                                  s.controller = true;
                                  return about(s);
                              }});
    aboutFamily.views.append({QStringLiteral("reports-off-idle"), [] {
                                  AboutState s;
                                  // Written as an explicit false. The next view leaves the setting
                                  // alone, so there the registered default holds while reporting
                                  // is still not running.
                                  s.reportsSetting = false;
                                  return about(s);
                              }});
    aboutFamily.views.append({QStringLiteral("next-start-not-installed"), [] {
                                  AboutState s;
                                  s.status = Updater::Status::of(Kind::notInstalled);
                                  return about(s);
                              }});
    families.append(aboutFamily);

    ViewCatalogue::Family statusFamily{QStringLiteral("settings-update-status"), {}};
    statusFamily.views.append({QStringLiteral("available"),
                               [] { return statusRow(Updater::Status::available(QStringLiteral("2.4.0"))); }});
    statusFamily.views.append(
        {QStringLiteral("ready"), [] { return statusRow(Updater::Status::ready(QStringLiteral("2.4.0"))); }});
    statusFamily.views.append({QStringLiteral("checking"), [] { return statusRow(Updater::Status::of(Kind::checking)); }});
    statusFamily.views.append({QStringLiteral("up-to-date"), [] { return statusRow(Updater::Status::of(Kind::upToDate)); }});
    statusFamily.views.append({QStringLiteral("failed"), [] { return statusRow(Updater::Status::of(Kind::failed)); }});
    statusFamily.views.append(
        {QStringLiteral("not-installed"), [] { return statusRow(Updater::Status::of(Kind::notInstalled)); }});
    // Same status as the row before; only the packaged flag differs, so comparing the two pictures
    // shows what it changes.
    statusFamily.views.append({QStringLiteral("not-installed-packaged"),
                               [] { return statusRow(Updater::Status::of(Kind::notInstalled), true); }});
    families.append(statusFamily);
}
