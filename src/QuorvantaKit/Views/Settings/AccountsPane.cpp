/*
 * Shows the Google and Slack accounts as a picture of the model's state that is thrown away and
 * built anew after each change. Model signals and one setting queue a rebuild, which turns the
 * current state into a layout description and that into widgets. A button carries its action back
 * to perform(), which calls the model; the resulting signals bring the next redraw. A preview has
 * no model: it is drawn once from fixed input and its buttons do nothing.
 */
#include "Views/Settings/AccountsPane.h"

#include "App/AppModel.h"
#include "Diagnostics/ErrorReporting.h"
#include "Presentation/Tone.h"
#include "Support/AppSettings.h"
#include "Support/OAuthConfig.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/AccentButton.h"
#include "Views/Settings/ServiceHeader.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSection.h"
#include "Views/Settings/StatusBadge.h"
#include "Views/Settings/ThemedLabel.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/WindowPlacement.h"

#include <QBoxLayout>
#include <QMessageBox>
#include <QPushButton>

using Action = AccountsPaneContent::Action;

namespace {

// These names become the buttons' object names. button() looks buttons up by them and rebuild()
// uses them to restore the focus, so each action needs its own.
QString actionName(Action action)
{
    switch (action) {
    case Action::none: return {};
    case Action::googleSignIn: return QStringLiteral("googleSignIn");
    case Action::googleCancel: return QStringLiteral("googleCancel");
    case Action::googleSignOut: return QStringLiteral("googleSignOut");
    case Action::slackSignIn: return QStringLiteral("slackSignIn");
    case Action::slackCancel: return QStringLiteral("slackCancel");
    case Action::slackSignOut: return QStringLiteral("slackSignOut");
    }
    return {};
}

MiniSpinner *busyIndicator(QWidget *parent)
{
    return new MiniSpinner(16, MiniSpinner::Shape::arc, AccountsPaneContent::tr("Waiting for your browser…"), parent);
}

// Blocks until the box is closed. Only a click on the confirming button returns true; Escape or
// closing the window counts as cancel.
bool runConfirmation(const AccountsPaneContent::Confirmation &confirmation, QWidget *parent)
{
    QMessageBox box(parent ? parent->window() : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(confirmation.message);
    box.setInformativeText(confirmation.informative);
    // Any markup in the texts is shown as typed instead of being rendered.
    box.setTextFormat(Qt::PlainText);
    QPushButton *confirm = box.addButton(confirmation.confirm, QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(confirmation.cancel, QMessageBox::RejectRole);
    // Enter on a freshly opened box cancels, so the destructive choice has to be picked on
    // purpose.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // The destructive button in the error colour.
    QPalette palette = confirm->palette();
    palette.setColor(QPalette::ButtonText, Tone::error());
    confirm->setPalette(palette);
    WindowPlacement::keepInside(&box);
    // The two guard calls form a pair around exec(), which runs its own event loop; keep both when
    // changing this.
    ErrorReporting::modalGuard().willShowModal();
    box.exec();
    ErrorReporting::modalGuard().didShowModal();
    return box.clickedButton() == confirm;
}

} // namespace

AccountsPane::Dependencies AccountsPane::standard()
{
    Dependencies deps;
    deps.defaults = &UserDefaults::shared();
    deps.googleConfigured = [] { return OAuthConfig::googleClientID().has_value(); };
    deps.slackConfigured = [] { return OAuthConfig::isSlackOAuthConfigured(); };
    deps.confirm = runConfirmation;
    return deps;
}

AccountsPane::AccountsPane(AppModel &model, Dependencies dependencies, QWidget *parent)
    : AccountsPane(&model, std::move(dependencies), std::nullopt, parent)
{
}

// The confirmation always declines and no defaults are given, so a preview neither opens a dialog
// nor reads the stored settings.
AccountsPane *AccountsPane::preview(const AccountsPaneContent::Input &input, QWidget *parent)
{
    Dependencies deps;
    deps.confirm = [](const AccountsPaneContent::Confirmation &, QWidget *) { return false; };
    return new AccountsPane(nullptr, std::move(deps), input, parent);
}

AccountsPane::AccountsPane(AppModel *model, Dependencies dependencies, std::optional<AccountsPaneContent::Input> fixed,
                           QWidget *parent)
    : QWidget(parent), m_model(model), m_deps(std::move(dependencies)), m_fixed(std::move(fixed))
{
    // perform() calls this without testing it, so it must never stay empty.
    if (!m_deps.confirm)
        m_deps.confirm = runConfirmation;
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(20, 14, 20, 10);

    // Without a model there are no changes to follow; the fixed input is drawn once and no signal
    // is connected.
    if (!m_model) {
        rebuild();
        return;
    }
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::shared();
    // One handler serves every signal, because a rebuild reads the whole state anyway and need not
    // know what changed.
    const auto later = [this] { scheduleRebuild(); };
    connect(model, &AppModel::isGoogleSignedInChanged, this, later);
    connect(model, &AppModel::isGoogleSigningInChanged, this, later);
    connect(model, &AppModel::googleEmailChanged, this, later);
    connect(model, &AppModel::googleProfileChanged, this, later);
    connect(model, &AppModel::googleScopesChanged, this, later);
    connect(model, &AppModel::googleSignInErrorChanged, this, later);
    connect(model, &AppModel::errorMessageChanged, this, later);
    connect(model, &AppModel::slackAccountChanged, this, later);
    connect(model, &AppModel::slackInfoChanged, this, later);
    connect(model, &AppModel::slackNeedsReconnectChanged, this, later);
    connect(model, &AppModel::isSlackSigningInChanged, this, later);
    connect(model, &AppModel::slackErrorChanged, this, later);
    connect(m_deps.defaults, &UserDefaults::changed, this, [this](const QString &key) {
        // The Slack search range is the one stored setting that goes into the layout; other keys
        // cause no redraw.
        if (key == AppSettings::Key::prepSlackSearchDays)
            scheduleRebuild();
    });
    rebuild();
}

void AccountsPane::scheduleRebuild()
{
    // Merges bursts: if a sign-in changes the state, the address and the profile in one go, three
    // signals lead to one rebuild.
    if (m_pending)
        return;
    m_pending = true;
    // Never inside the click handler of a button the redraw removes.
    QMetaObject::invokeMethod(this, &AccountsPane::rebuild, Qt::QueuedConnection);
}

void AccountsPane::rebuild()
{
    // Cleared first, so that a change arriving from here on queues another rebuild instead of
    // being lost.
    m_pending = false;
    // Without settings 30 days are used, and a missing configuration check counts as configured.
    const int days = m_deps.defaults ? int(m_deps.defaults->integer(AppSettings::Key::prepSlackSearchDays)) : 30;
    const bool google = m_deps.googleConfigured ? m_deps.googleConfigured() : true;
    const bool slack = m_deps.slackConfigured ? m_deps.slackConfigured() : true;
    // The fixed input is chosen first, and the model is dereferenced only without it. The
    // constructors ensure that one of the two is there.
    m_layout = AccountsPaneContent::layout(m_fixed ? *m_fixed
                                                   : AccountsPaneContent::input(*m_model, days, google, slack));

    // Keeps the keyboard on the same control across the redraw.
    QString focused;
    // Only the name is kept, since the widget itself is about to go.
    if (QWidget *focus = focusWidget(); focus && isAncestorOf(focus))
        focused = focus->objectName();

    // The old body disappears from view now but is deleted later by the event loop, so for a while
    // both bodies exist with equally named buttons.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(section(m_layout.google, &m_googleHeader));
    column->addWidget(section(m_layout.slack, &m_slackHeader));
    column->addStretch(1);
    m_root->addWidget(body);
    // From here lookups search the new body and cannot find a button of the old one.
    m_body = body;
    body->show();

    // The focus returns only to a control with the same name. When "googleSignIn" has given way to
    // "googleCancel" no match is found and nothing is focused here.
    if (!focused.isEmpty())
        if (auto *again = body->findChild<QWidget *>(focused))
            again->setFocus(Qt::OtherFocusReason);
}

// Besides returning the section it stores the new header through the pointer, replacing the one
// that belonged to the discarded body.
QWidget *AccountsPane::section(const AccountsPaneContent::Section &content, ServiceHeader **header)
{
    auto *section = new SettingsSection;
    *header = new ServiceHeader(content.header);
    section->addRow(*header);
    for (const auto &row : content.rows)
        section->addRow(rowWidget(row));
    if (content.caption) {
        auto *caption = new ThemedLabel(*content.caption, Theme::Color::secondaryLabel, 11);
        caption->setWordWrap(true);
        section->addRow(caption);
    }
    if (content.error) {
        auto *error = new ThemedLabel(*content.error, Theme::Color::red, 11);
        error->setFixedColor([] { return Tone::error(); });
        error->setWordWrap(true);
        error->setObjectName(QStringLiteral("error"));
        section->addRow(error);
    }
    if (content.footer)
        section->setFooter(*content.footer);
    return section;
}

// Content is added in a fixed order: badges, then the spinner, then the button. Each part is left
// out when the row has none.
QWidget *AccountsPane::rowWidget(const AccountsPaneContent::Row &row)
{
    auto *widget = new SettingsRow(row.label, row.detail.value_or(QString()));
    if (!row.badges.isEmpty()) {
        auto *badges = new QWidget;
        auto *line = new QHBoxLayout(badges);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        for (const auto &badge : row.badges)
            line->addWidget(new StatusBadge(badge.text, badge.kind), 0, Qt::AlignVCenter);
        widget->addContent(badges);
    }
    if (row.progress)
        widget->addContent(busyIndicator(widget));
    if (row.button) {
        auto *button = row.prominent ? new AccentButton(*row.button) : new QPushButton(*row.button);
        button->setObjectName(actionName(row.action));
        button->setAccessibleName(*row.button);
        button->setEnabled(row.enabled);
        button->setAutoDefault(false);
        // A prominent button is skipped because its style sheet sets the text colour itself.
        if (row.destructive && !row.prominent) {
            QPalette palette = button->palette();
            // Only the enabled states: a disabled button keeps the palette's grey.
            for (const auto group : {QPalette::Active, QPalette::Inactive})
                palette.setColor(group, QPalette::ButtonText, Tone::error());
            button->setPalette(palette);
        }
        // Copied, because the row description may have been replaced by the time of the click.
        const Action action = row.action;
        connect(button, &QPushButton::clicked, this, [this, action] { perform(action); });
        widget->addContent(button);
    }
    return widget;
}

// Gives null when the current layout offers no button for the action. A result is good only until
// the next rebuild, which discards the buttons.
QAbstractButton *AccountsPane::button(AccountsPaneContent::Action action) const
{
    if (!m_body || action == Action::none)
        return nullptr;
    return m_body->findChild<QAbstractButton *>(actionName(action));
}

// Signing in and cancelling act at once, while both sign-outs ask first and do nothing when
// declined. No widget is touched here; the display follows from the model's signals.
void AccountsPane::perform(AccountsPaneContent::Action action)
{
    if (!m_model)
        return;
    AppModel &model = *m_model;
    switch (action) {
    case Action::none: return;
    case Action::googleSignIn: model.signInWithGoogle(); return;
    case Action::googleCancel: model.cancelGoogleSignIn(); return;
    case Action::slackSignIn: model.signInWithSlack(); return;
    case Action::slackCancel: model.cancelSlackSignIn(); return;
    case Action::googleSignOut:
        if (m_deps.confirm(AccountsPaneContent::googleSignOut(), this))
            model.signOutGoogle();
        return;
    case Action::slackSignOut:
        if (m_deps.confirm(AccountsPaneContent::slackSignOut(), this))
            model.disconnectSlack();
        return;
    }
}
