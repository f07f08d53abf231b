#pragma once

#include "Presentation/StatusBadgeContent.h"
#include "Presentation/Theme.h"

#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class AppModel;

// What the settings window's Accounts tab shows for the state of the two
// accounts: a header, rows and an error line for Google, the same and a
// footer for Slack. Every value comes from the model's published state; the
// view draws the layout and calls the model for the rows' actions.
class AccountsPaneContent {
    Q_DECLARE_TR_FUNCTIONS(AccountsPane)
public:
    struct Input {
        bool isGoogleSignedIn = false;
        bool isGoogleSigningIn = false;
        std::optional<QString> googleEmail;
        std::optional<QString> googleProfileName;
        std::optional<QUrl> googleProfilePhoto;
        QSet<QString> googleScopes;
        std::optional<QString> googleSignInError;
        std::optional<QString> errorMessage;
        // A Google client id is configured: the sign-in button works.
        bool googleConfigured = true;

        std::optional<QString> slackAccount;
        std::optional<QString> slackName;
        std::optional<QString> slackTeam;
        std::optional<QUrl> slackPhoto;
        bool slackNeedsReconnect = false;
        bool isSlackSigningIn = false;
        std::optional<QString> slackError;
        // A Slack sign-in relay is configured.
        bool slackConfigured = true;
        int slackSearchDays = 30;
    };

    // The model's published state, with the build's configuration.
    static Input input(const AppModel &model, int slackSearchDays, bool googleConfigured, bool slackConfigured);

    struct Account {
        QString name;
        std::optional<QUrl> photoURL;
        bool operator==(const Account &) const = default;
    };

    struct Header {
        QString symbol;
        Theme::Color tint = Theme::Color::blue;
        QString title;
        QString detail;
        StatusBadgeContent::Badge status;
        // With an account the header shows its avatar, else the service's tile.
        std::optional<Account> account;
    };

    enum class Action { none, googleSignIn, googleCancel, googleSignOut, slackSignIn, slackCancel, slackSignOut };

    enum class RowKind {
        access,    // the granted-scope badges
        directory, // the offer to add the directory permission
        account,   // the sign-out button
        waiting,   // a browser sign-in runs
        signIn,    // the sign-in button
        reconnect, // Slack refused the stored token
    };

    struct Row {
        RowKind kind = RowKind::account;
        QString label;
        // A second, smaller line under the label.
        std::optional<QString> detail;
        // A small busy indicator before the button (or alone).
        bool progress = false;
        std::optional<QString> button;
        Action action = Action::none;
        bool prominent = false;
        bool destructive = false;
        bool enabled = true;
        // The access row's badges, in order.
        QList<StatusBadgeContent::Badge> badges;
    };

    struct Section {
        Header header;
        QList<Row> rows;
        // A caption shown instead of a row (Slack sign-in unavailable).
        std::optional<QString> caption;
        // Shown verbatim in the error colour.
        std::optional<QString> error;
        std::optional<QString> footer;

        // The row of a kind, if shown.
        const Row *row(RowKind kind) const;
        QList<RowKind> kinds() const;
    };

    struct Layout {
        Section google;
        Section slack;
    };

    static Layout layout(const Input &input);
    static Section google(const Input &input);
    static Section slack(const Input &input);

    // The sign-out confirmation of a service: the first button confirms.
    struct Confirmation {
        QString message;
        QString informative;
        QString confirm;
        QString cancel;
        // The model operation a confirmation runs.
        Action action = Action::none;
    };
    static Confirmation googleSignOut();
    static Confirmation slackSignOut();
};
