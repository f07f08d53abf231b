#pragma once

#include "Presentation/AccountsPaneContent.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class QAbstractButton;
class QVBoxLayout;
class ServiceHeader;
class UserDefaults;

// The settings window's Accounts tab: the Google account and the Slack
// workspace, each with its header, its rows and its last error, drawn from
// the model's published state and redrawn whenever the model publishes or
// "prep.slackSearchDays" changes. Every action calls the model; signing out
// asks first, and only the confirming first button acts.
class AccountsPane : public QWidget {
    Q_OBJECT
public:
    using Content = AccountsPaneContent;
    using Confirm = std::function<bool(const AccountsPaneContent::Confirmation &, QWidget *parent)>;

    struct Dependencies {
        UserDefaults *defaults = nullptr;
        std::function<bool()> googleConfigured;
        std::function<bool()> slackConfigured;
        // Asks the sign-out question; true only for the first button ("Sign Out").
        Confirm confirm;
    };
    // The app's settings and configuration, and an application-modal message
    // box run between the error reporting's modal-guard calls.
    static Dependencies standard();

    AccountsPane(AppModel &model, Dependencies dependencies, QWidget *parent = nullptr);
    // The pane drawn from a fixed state, with no model behind it (screenshots).
    static AccountsPane *preview(const AccountsPaneContent::Input &input, QWidget *parent = nullptr);

    const AccountsPaneContent::Layout &layout() const { return m_layout; }
    ServiceHeader *googleHeader() const { return m_googleHeader; }
    // The button of a row's action, while shown.
    QAbstractButton *button(AccountsPaneContent::Action action) const;

    // Redraws now (it otherwise redraws once per turn of the event loop after a change).
    void rebuild();

private:
    AccountsPane(AppModel *model, Dependencies dependencies, std::optional<AccountsPaneContent::Input> fixed,
                 QWidget *parent);
    void scheduleRebuild();
    QWidget *section(const AccountsPaneContent::Section &section, ServiceHeader **header);
    QWidget *rowWidget(const AccountsPaneContent::Row &row);
    void perform(AccountsPaneContent::Action action);

    AppModel *m_model = nullptr;
    Dependencies m_deps;
    std::optional<AccountsPaneContent::Input> m_fixed;
    AccountsPaneContent::Layout m_layout;
    QVBoxLayout *m_root = nullptr;
    QPointer<QWidget> m_body;
    ServiceHeader *m_googleHeader = nullptr;
    ServiceHeader *m_slackHeader = nullptr;
    bool m_pending = false;
};
