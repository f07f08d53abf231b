// The settings window's panes and building blocks, in their states.
#include "ViewCatalogue.h"

#include "../testkit/FakeAppNeighbours.h"

#include "Auth/GoogleAuth.h"
#include "Presentation/AccountsPaneContent.h"
#include "Presentation/SettingsPanes.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/AccountAvatar.h"
#include "Views/Settings/AccountsPane.h"
#include "Views/Settings/GeneralPane.h"
#include "Views/Settings/IconTile.h"
#include "Views/Settings/ServiceHeader.h"
#include "Views/Settings/SettingsSection.h"
#include "Views/Settings/SettingsWindowController.h"
#include "Views/Settings/StatusBadge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QVBoxLayout>

using ViewCatalogue::text;
using Input = AccountsPaneContent::Input;
using BadgeKind = StatusBadgeContent::Kind;

namespace {

// The layout must come without a parent: setLayout() hands it to the holder, and the widgets added
// to it become the holder's children. Deleting the holder therefore frees them all. Pieces of
// different heights are centred on one line.
QWidget *lineUp(QBoxLayout *layout, std::initializer_list<QWidget *> widgets)
{
    auto *holder = new QWidget;
    holder->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    // Takes up the width left over, so the pieces stay together at the left and are not spread
    // out.
    layout->addStretch();
    return holder;
}

// The settings of the screenshots: a file of their own, never the user's.
UserDefaults &fixtureDefaults()
{
    // Declared before the defaults on purpose: statics are destroyed in reverse order, so the
    // settings object goes first, while its folder still exists, and the folder is removed after
    // it.
    static QTemporaryDir dir;
    static UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    // A static initialiser runs once, so the defaults are registered on the first call and not
    // again. All general panes share this one object, and a value written through one of them
    // would still be there for the next.
    static const bool registered = [] {
        AppSettings::registerDefaults(defaults);
        return true;
    }();
    Q_UNUSED(registered);
    return defaults;
}

// Fits the pane to the size of its tab and returns the same pointer, so that a factory can end
// with it. The views built this way give no width of their own, and stage() then leaves the width
// alone. The second argument must name the tab that the pane belongs to.
QWidget *sized(QWidget *pane, SettingsPanes::Pane which)
{
    SettingsWindowController::fitPane(pane, which);
    return pane;
}

// Builds the pane on answers fixed by the fixture. The language at launch is the system one
// throughout, so passing another value, such as english, gives a choice that differs from the
// running language, as after a change that needs a restart.
GeneralPane *general(std::shared_ptr<QuorvantaTest::FakeLoginItem> login, AppLanguage::Value chosen)
{
    GeneralPane::Dependencies deps;
    deps.defaults = &fixtureDefaults();
    deps.loginItem = std::move(login);
    deps.runsAsApplication = true;
    // Captured by value, because the pane keeps calling this after general() has returned.
    deps.language = [chosen] { return chosen; };
    deps.languageAtLaunch = [] { return AppLanguage::system; };
    // Drops the value, so picking a language in the pane does not change what the language
    // callback above reports.
    deps.setLanguage = [](AppLanguage::Value) {};
    return new GeneralPane(deps);
}

// A signed-in Google account with the calendar and mail scopes. The flag adds the third scope,
// directory; without it the account is signed in but lacks that one permission.
Input signedIn(bool directory)
{
    Input in;
    in.isGoogleSignedIn = true;
    in.googleEmail = QStringLiteral("jiwoo.han@tarvel.example");
    in.googleProfileName = text("Jiwoo Han", "한지우");
    in.googleScopes = {GoogleAuth::calendarScope, GoogleAuth::gmailScope};
    if (directory)
        in.googleScopes.insert(GoogleAuth::directoryScope);
    return in;
}

// Takes the input by value and returns the changed copy, so it can be laid over signedIn() in one
// expression and leaves the Google fields as they were. It sets the combined label as well as the
// separate name and team; the label-only view further down sets just the first.
Input slackConnected(Input in)
{
    in.slackAccount = ViewCatalogue::outside(QStringLiteral("Jiwoo Han (Tarvel)"));
    in.slackName = text("Jiwoo Han", "한지우");
    in.slackTeam = QStringLiteral("Tarvel");
    return in;
}

QWidget *accounts(const Input &in)
{
    return sized(AccountsPane::preview(in), SettingsPanes::Pane::accounts);
}

} // namespace

// Registers three families: building blocks, the general pane and the accounts pane. The factories
// run later, after the language is set, which is why the calls to text() stand inside them and not
// out here.
void addSettings(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family blocks{QStringLiteral("settings-blocks"), {}};
    blocks.views.append({QStringLiteral("badges"), [] {
                             return lineUp(new QHBoxLayout,
                                           {new StatusBadge(text("Connected", "연결됨"), BadgeKind::ok),
                                            new StatusBadge(text("Reconnect needed", "다시 연결 필요"), BadgeKind::warning),
                                            new StatusBadge(text("Not connected", "연결 안 됨"), BadgeKind::off)});
                         }});
    // The avatars differ mainly in their name: empty, Korean, an emoji sequence and lower-case
    // Latin. The emoji is one visible character but four code points and seven UTF-16 units, so an
    // initial taken as the first QChar would be half a surrogate pair. The tiles are 32 and the
    // avatars 36, which also shows how lineUp() centres unequal heights.
    blocks.views.append({QStringLiteral("tiles-and-avatars"), [] {
                             return lineUp(new QHBoxLayout,
                                           {new IconTile(QStringLiteral("calendar"), Theme::Color::blue, 32),
                                            new IconTile(QStringLiteral("number"), Theme::Color::purple, 32),
                                            new IconTile(QStringLiteral("kavri"), Theme::Color::indigo, 32),
                                            new AccountAvatar(QString(), std::nullopt, QStringLiteral("calendar"),
                                                              Theme::Color::blue, 36),
                                            new AccountAvatar(QStringLiteral("한지우"), std::nullopt,
                                                              QStringLiteral("calendar"), Theme::Color::blue, 36),
                                            new AccountAvatar(QStringLiteral("👩🏽‍💻 Dev"), std::nullopt,
                                                              QStringLiteral("number"), Theme::Color::purple, 36),
                                            new AccountAvatar(QStringLiteral("slack"), std::nullopt,
                                                              QStringLiteral("number"), Theme::Color::purple, 36)});
                         }});
    // Unlike the two views before it, this one has a fixed width, 380, the last item of the entry.
    // Without it the block could grow to fit the long address and the footnote, and neither would
    // be put under pressure.
    blocks.views.append({QStringLiteral("header-long-detail"),
                         [] {
                             AccountsPaneContent::Header header;
                             header.symbol = QStringLiteral("calendar");
                             header.title = text("Jiwoo Han", "한지우");
                             header.detail = ViewCatalogue::outside(QStringLiteral("jiwoo.han.with.a.very.long.address@subsidiary.tarvel.example"));
                             header.status = {text("Connected", "연결됨"), BadgeKind::ok};
                             // Copies the title, so the title has to be set before this line.
                             header.account = AccountsPaneContent::Account{header.title, std::nullopt};
                             auto *section = new SettingsSection;
                             section->addRow(new ServiceHeader(header));
                             section->setFooter(text("A footnote of several sentences wraps onto several lines inside "
                                                     "the form. It is never cut. It keeps its grey colour.",
                                                     "여러 문장으로 된 각주는 양식 안에서 여러 줄로 줄바꿈됩니다. "
                                                     "잘리지 않습니다. 회색을 유지합니다."));
                             return section;
                         },
                         380});
    families.append(blocks);

    ViewCatalogue::Family generalFamily{QStringLiteral("settings-general"), {}};
    generalFamily.views.append({QStringLiteral("general"), [] {
                                    auto login = std::make_shared<QuorvantaTest::FakeLoginItem>();
                                    // Set before the pane is built, so the pane finds the login
                                    // item enabled whenever it first asks.
                                    login->enabled = true;
                                    return sized(general(login, AppLanguage::system), SettingsPanes::Pane::general);
                                }});
    generalFamily.views.append({QStringLiteral("login-refused-restart"), [] {
                                    auto login = std::make_shared<QuorvantaTest::FakeLoginItem>();
                                    // The refusal must be in place before the click below, which
                                    // is what makes the pane ask the login item.
                                    login->refuse = text("The autostart folder is not writable.",
                                                         "자동 시작 폴더에 쓸 수 없습니다.");
                                    GeneralPane *pane = general(login, AppLanguage::english);
                                    // click() runs the connected handlers before it returns, so
                                    // whatever the refusal changes in the pane is there when
                                    // sized() fits it. Fitting first would measure the pane
                                    // without it.
                                    pane->loginSwitch()->click();
                                    return sized(pane, SettingsPanes::Pane::general);
                                }});
    families.append(generalFamily);

    ViewCatalogue::Family accountsFamily{QStringLiteral("settings-accounts"), {}};
    // A default input is the signed-out state; the views below start from it or from signedIn()
    // and change only what they show.
    accountsFamily.views.append({QStringLiteral("signed-out"), [] { return accounts(Input{}); }});
    accountsFamily.views.append({QStringLiteral("signed-out-error-no-relay"), [] {
                                     Input in;
                                     in.errorMessage = text("You're offline. Showing the last saved schedule.",
                                                            "오프라인 상태입니다. 마지막으로 저장된 일정을 보여 줍니다.");
                                     // Both services are switched to not configured, on top of the
                                     // general error message, so one picture covers the message
                                     // and both headers.
                                     in.googleConfigured = false;
                                     in.slackConfigured = false;
                                     return accounts(in);
                                 }});
    accountsFamily.views.append({QStringLiteral("signing-in"), [] {
                                     // Both sign-ins are under way from the signed-out state: no
                                     // account, name or scope is filled in.
                                     Input in;
                                     in.isGoogleSigningIn = true;
                                     in.isSlackSigningIn = true;
                                     return accounts(in);
                                 }});
    accountsFamily.views.append({QStringLiteral("signed-in-slack-connected"),
                                 [] { return accounts(slackConnected(signedIn(true))); }});
    accountsFamily.views.append({QStringLiteral("no-directory-slack-token-invalid"), [] {
                                     // The Slack name and team stay filled in while the reconnect
                                     // flag is set, so the account is known but its access is not.
                                     // On the Google side an error is shown although the account
                                     // is signed in, here without the directory scope.
                                     Input in = slackConnected(signedIn(false));
                                     in.slackNeedsReconnect = true;
                                     in.googleSignInError = text("The sign-in was refused.", "로그인이 거부되었습니다.");
                                     return accounts(in);
                                 }});
    accountsFamily.views.append({QStringLiteral("allowing-directory-slack-reconnecting"), [] {
                                     Input in = slackConnected(signedIn(false));
                                     // signedIn() has filled in the address and the name, so they
                                     // are cleared after it. What remains is an account that
                                     // counts as signed in and as signing in at once, with neither
                                     // name nor address to show.
                                     in.googleEmail.reset();
                                     in.googleProfileName.reset();
                                     in.isGoogleSigningIn = true;
                                     in.slackNeedsReconnect = true;
                                     in.isSlackSigningIn = true;
                                     return accounts(in);
                                 }});
    accountsFamily.views.append({QStringLiteral("slack-label-only-failed"), [] {
                                     // Only the combined label is set, not the name or team, so
                                     // the header has to manage with the label. The error stands
                                     // beside an account that is still connected.
                                     Input in = signedIn(true);
                                     in.slackAccount = ViewCatalogue::outside(QStringLiteral("Jiwoo Han (Tarvel)"));
                                     in.slackError = text("Slack didn't answer. Try again later.",
                                                          "Slack이 응답하지 않았습니다. 나중에 다시 시도하세요.");
                                     in.slackSearchDays = 60;
                                     return accounts(in);
                                 }});
    families.append(accountsFamily);
}
