/*
 * Turns the sign-in state of two services into sections for a view to draw. input() copies the
 * model's values into a plain struct, layout() hands it to google() and slack(), and these choose
 * header, rows and error line by branching on that struct alone. They never touch the model, so a
 * hand-filled Input is enough to build a section. Rows carry an Action value rather than a
 * callback, so nothing here signs in or out by itself. The two confirmations carry the same
 * sign-out actions as the account rows.
 */
#include "Presentation/AccountsPaneContent.h"

#include "App/AppModel.h"
#include "Auth/GoogleAuth.h"

using Badge = StatusBadgeContent::Badge;
using Kind = StatusBadgeContent::Kind;

AccountsPaneContent::Input AccountsPaneContent::input(const AppModel &model, int slackSearchDays,
                                                      bool googleConfigured, bool slackConfigured)
{
    // The result is a snapshot: later changes of the model do not reach it, so it has to be taken
    // again after a change.
    Input in;
    in.isGoogleSignedIn = model.isGoogleSignedIn();
    in.isGoogleSigningIn = model.isGoogleSigningIn();
    in.googleEmail = model.googleEmail();
    // Without a profile, name and photo stay absent, and google() falls back to other texts for
    // the header.
    if (const auto &profile = model.googleProfile()) {
        in.googleProfileName = profile->name;
        in.googleProfilePhoto = profile->photoURL;
    }
    in.googleScopes = model.googleScopes();
    in.googleSignInError = model.googleSignInError();
    in.errorMessage = model.errorMessage();
    in.googleConfigured = googleConfigured;
    in.slackAccount = model.slackAccount();
    if (const auto &info = model.slackInfo()) {
        in.slackName = info->name;
        in.slackTeam = info->team;
        in.slackPhoto = info->photoURL;
    }
    in.slackNeedsReconnect = model.slackNeedsReconnect();
    in.isSlackSigningIn = model.isSlackSigningIn();
    in.slackError = model.slackError();
    in.slackConfigured = slackConfigured;
    in.slackSearchDays = slackSearchDays;
    return in;
}

const AccountsPaneContent::Row *AccountsPaneContent::Section::row(RowKind kind) const
{
    // The returned pointer refers into this section's own list. It dangles once the section is
    // destroyed or its rows change, so don't keep it from a temporary section. If a kind occurred
    // twice, the first row would be returned.
    for (const Row &r : rows)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

QList<AccountsPaneContent::RowKind> AccountsPaneContent::Section::kinds() const
{
    QList<RowKind> out;
    for (const Row &r : rows)
        out.append(r.kind);
    return out;
}

AccountsPaneContent::Layout AccountsPaneContent::layout(const Input &input)
{
    return {google(input), slack(input)};
}

namespace {

// Treats an empty string like an absent one, so the value_or() fallbacks apply and an empty error
// text sets no error line.
std::optional<QString> present(const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

} // namespace

AccountsPaneContent::Section AccountsPaneContent::google(const Input &in)
{
    Section s;
    s.header.symbol = QStringLiteral("calendar");
    s.header.tint = Theme::Color::blue;
    const auto name = present(in.googleProfileName);
    const auto email = present(in.googleEmail);
    if (in.isGoogleSignedIn) {
        s.header.title = name.value_or(QStringLiteral("Google"));
        s.header.detail = email ? *email : tr("Signed in");
        s.header.status = {tr("Connected"), Kind::ok};
        // The avatar's name tries the email before the service name, while the title does not:
        // with an email but no profile name, the title reads "Google" and the avatar uses the
        // email.
        s.header.account = Account{name ? *name : email.value_or(QStringLiteral("Google")), in.googleProfilePhoto};

        Row access;
        access.kind = RowKind::access;
        access.label = tr("Access");
        const std::pair<QString, QString> scopes[] = {
            {GoogleAuth::calendarScope, tr("Calendar")},
            {GoogleAuth::gmailScope, QStringLiteral("Gmail")},
            {GoogleAuth::directoryScope, tr("Directory")},
        };
        // A scope that was not granted keeps its badge as a warning, so the row has three badges
        // in a fixed order. With the calendar scope alone they read "Calendar", "Gmail off" and
        // "Directory off".
        for (const auto &[scope, label] : scopes) {
            if (in.googleScopes.contains(scope))
                access.badges.append({label, Kind::ok});
            else
                access.badges.append({tr("%1 off").arg(label), Kind::warning});
        }
        s.rows.append(access);

        // The offer disappears once the directory scope is among the granted ones. Its button
        // starts the ordinary Google sign-in.
        if (!in.googleScopes.contains(GoogleAuth::directoryScope)) {
            Row directory;
            directory.kind = RowKind::directory;
            directory.label = tr("Show coworkers' names and photos");
            directory.detail = tr("Reads your company directory (read-only). Requires signing in again.");
            // The user still counts as signed in while this second sign-in runs, so the progress
            // and the Cancel button appear here and not in a waiting row.
            if (in.isGoogleSigningIn) {
                directory.progress = true;
                directory.button = tr("Cancel");
                directory.action = Action::googleCancel;
            } else {
                directory.button = tr("Allow…");
                directory.action = Action::googleSignIn;
            }
            s.rows.append(directory);
        }

        Row account;
        account.kind = RowKind::account;
        account.label = tr("Account");
        account.button = tr("Sign Out…");
        account.action = Action::googleSignOut;
        account.destructive = true;
        s.rows.append(account);
        // The two branches read different fields: googleSignInError while signed in, errorMessage
        // while signed out. An error stored in the other field does not show.
        s.error = present(in.googleSignInError);
    } else {
        s.header.title = QStringLiteral("Google");
        s.header.detail = tr("Calendar and Gmail, read-only");
        s.header.status = {tr("Not connected"), Kind::off};
        // The waiting row replaces the sign-in row, so the section offers cancelling and not a
        // second start while the browser is open.
        if (in.isGoogleSigningIn) {
            Row waiting;
            waiting.kind = RowKind::waiting;
            waiting.label = tr("Waiting for your browser…");
            waiting.progress = true;
            waiting.button = tr("Cancel");
            waiting.action = Action::googleCancel;
            s.rows.append(waiting);
        } else {
            Row signIn;
            signIn.kind = RowKind::signIn;
            signIn.label = tr("Sign in to see today's meetings");
            signIn.button = tr("Sign In with Google…");
            signIn.action = Action::googleSignIn;
            signIn.prominent = true;
            // Without a client id the button stays visible but disabled, whereas slack() replaces
            // its whole row with a caption.
            signIn.enabled = in.googleConfigured;
            s.rows.append(signIn);
        }
        s.error = present(in.errorMessage);
    }
    return s;
}

AccountsPaneContent::Section AccountsPaneContent::slack(const Input &in)
{
    Section s;
    s.header.symbol = QStringLiteral("number");
    s.header.tint = Theme::Color::purple;
    // The presence of the name decides for title, detail and avatar name together. Without it the
    // detail falls back to the stored account text, and without that to the invitation to connect.
    const bool hasInfo = in.slackName.has_value();
    s.header.title = hasInfo ? *in.slackName : QStringLiteral("Slack");
    if (hasInfo)
        s.header.detail = in.slackTeam.value_or(QString()) + QStringLiteral(" · Slack");
    else if (in.slackAccount)
        s.header.detail = *in.slackAccount;
    else
        s.header.detail = tr("Optional: adds Slack threads to prep notes");

    // The missing account is tested first, so a reconnect flag that is set without an account
    // still reads "Not connected".
    if (!in.slackAccount)
        s.header.status = {tr("Not connected"), Kind::off};
    else if (in.slackNeedsReconnect)
        s.header.status = {tr("Reconnect needed"), Kind::warning};
    else
        s.header.status = {tr("Connected"), Kind::ok};

    if (in.slackAccount) {
        s.header.account = Account{hasInfo ? *in.slackName : QStringLiteral("Slack"), in.slackPhoto};
        // The reconnect row comes before the account row and does not replace it, so signing out
        // stays possible while the access is refused.
        if (in.slackNeedsReconnect) {
            Row reconnect;
            reconnect.kind = RowKind::reconnect;
            reconnect.label = tr("Slack stopped accepting Quorvanta's access.");
            // During the sign-in the row has the busy indicator alone: button stays absent and
            // action stays none.
            if (in.isSlackSigningIn) {
                reconnect.progress = true;
            } else {
                reconnect.button = tr("Reconnect Slack…");
                reconnect.action = Action::slackSignIn;
                reconnect.prominent = true;
            }
            s.rows.append(reconnect);
        }
        Row account;
        account.kind = RowKind::account;
        account.label = tr("Account");
        account.button = tr("Sign Out…");
        account.action = Action::slackSignOut;
        account.destructive = true;
        // From here on there is no account. A running sign-in is tested before the configuration,
        // so its Cancel button does not depend on slackConfigured.
        s.rows.append(account);
    } else if (in.isSlackSigningIn) {
        Row waiting;
        waiting.kind = RowKind::waiting;
        waiting.label = tr("Waiting for your browser…");
        waiting.progress = true;
        waiting.button = tr("Cancel");
        waiting.action = Action::slackCancel;
        s.rows.append(waiting);
    } else if (in.slackConfigured) {
        Row signIn;
        signIn.kind = RowKind::signIn;
        signIn.label = tr("Connect your workspace");
        signIn.button = tr("Sign In with Slack…");
        signIn.action = Action::slackSignIn;
        signIn.prominent = true;
        s.rows.append(signIn);
    } else {
        // The list of rows stays empty in this case, so row() returns null for whichever kind is
        // asked.
        s.caption = tr("Slack sign-in isn't available in this build.");
    }
    // Error and footer are set after the branches and so apply in all Slack states, signed in or
    // not.
    s.error = present(in.slackError);
    s.footer = tr("Prep notes search only public channels from the last %1 days, for messages about a meeting's "
                  "topic (change the range under AI). Messages are sent only when you click Share to Slack.")
                   .arg(in.slackSearchDays);
    return s;
}

AccountsPaneContent::Confirmation AccountsPaneContent::googleSignOut()
{
    // The values follow the field order of Confirmation: message, informative text, confirm,
    // cancel, action. Four of them are strings, so swapping two would still compile.
    return {tr("Sign out of Google?"),
            tr("Quorvanta will stop showing meetings and ringing alarms until you sign in again. Your own notes, "
               "prep notes, and briefings on this computer are deleted."),
            tr("Sign Out"), tr("Cancel"), Action::googleSignOut};
}

AccountsPaneContent::Confirmation AccountsPaneContent::slackSignOut()
{
    return {tr("Sign out of Slack?"),
            tr("Prep notes will stop including Slack messages. Quorvanta's Slack access is revoked, and you can sign "
               "in again anytime."),
            tr("Sign Out"), tr("Cancel"), Action::slackSignOut};
}
