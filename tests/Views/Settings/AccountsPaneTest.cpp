// The Accounts tab over a model built with fakes: what it shows follows the
// model without a reopen, and signing out acts only on the confirming button.
#include "App/AppModelFixture.h"

#include "Views/Settings/AccountsPane.h"
#include "Views/Settings/ServiceHeader.h"
#include "Views/Settings/StatusBadge.h"

#include <QAbstractButton>

using namespace AppTest;

namespace {

using Action = AccountsPaneContent::Action;
using RowKind = AccountsPaneContent::RowKind;

// Replaces the confirmation dialog with a recorded question and a preset reply, so a click runs
// through without a window waiting for a user.
class AccountsPaneTest : public AppModelTest {
protected:
    std::unique_ptr<AccountsPane> makePane()
    {
        AccountsPane::Dependencies d;
        d.defaults = defaults.get();
        d.googleConfigured = [] { return true; };
        d.slackConfigured = [] { return true; };
        // Reads the reply at the moment of asking, so a test can change its mind between two
        // clicks on the same pane.
        d.confirm = [this](const AccountsPaneContent::Confirmation &confirmation, QWidget *) {
            asked.append(confirmation.message);
            return answer;
        };
        return std::make_unique<AccountsPane>(*model, d);
    }

    QStringList asked;
    // Declines unless a test says otherwise.
    bool answer = false;
};

TEST_F(AccountsPaneTest, SigningOutAsksFirstAndActsOnlyOnTheConfirmingButton)
{
    makeSignedIn();
    auto pane = makePane();
    EXPECT_EQ(pane->layout().google.kinds(), (QList<RowKind>{RowKind::access, RowKind::directory, RowKind::account}));
    EXPECT_EQ(pane->googleHeader()->badge()->text(), "Connected");

    QAbstractButton *signOut = pane->button(Action::googleSignOut);
    ASSERT_NE(signOut, nullptr);
    signOut->click();
    // Gives a sign-out that started in spite of the refusal the chance to show before the model is
    // checked.
    drainEvents();
    EXPECT_EQ(asked, QStringList{"Sign out of Google?"});
    EXPECT_TRUE(model->isGoogleSignedIn());
    EXPECT_EQ(pane->layout().google.header.status.text, "Connected");

    answer = true;
    // The button is looked up again instead of reusing the pointer from before the refused
    // attempt.
    pane->button(Action::googleSignOut)->click();
    // The model is signed out as soon as the click returns, while the pane follows a little later;
    // that is why the next check waits.
    EXPECT_FALSE(model->isGoogleSignedIn());
    // The pane shows the signed-out layout without being reopened.
    ASSERT_TRUE(spinUntil([&] { return pane->layout().google.kinds() == QList<RowKind>{RowKind::signIn}; }));
    EXPECT_NE(pane->button(Action::googleSignIn), nullptr);
    EXPECT_EQ(pane->googleHeader()->badge()->text(), "Not connected");
    // An action that is not in the current layout has no button, and button() then returns null.
    EXPECT_EQ(pane->button(Action::googleSignOut), nullptr);
}

TEST_F(AccountsPaneTest, FollowsTheSearchRangeAndTheSlackSignIn)
{
    make();
    auto pane = makePane();
    EXPECT_TRUE(pane->layout().slack.footer->contains("last 30 days"));
    // Written straight to the settings, not through the pane, so the new footer proves that the
    // pane watches them.
    defaults->set(AppSettings::Key::prepSlackSearchDays, 60);
    EXPECT_TRUE(spinUntil([&] { return pane->layout().slack.footer->contains("last 60 days"); }));

    // A Slack sign-in that fails (no relay answers): waiting, then the error line.
    QAbstractButton *signIn = pane->button(Action::slackSignIn);
    ASSERT_NE(signIn, nullptr);
    signIn->click();
    ASSERT_TRUE(spinUntil([&] { return !model->isSlackSigningIn(); }));
    ASSERT_TRUE(model->slackError().has_value());
    // The model has its error first and the pane takes it over afterwards, so equality is waited
    // for.
    EXPECT_TRUE(spinUntil([&] { return pane->layout().slack.error == model->slackError(); }));
    EXPECT_EQ(pane->layout().slack.kinds(), QList<RowKind>{RowKind::signIn});
    // The failure did not lead to a second attempt: one click, one sign-in.
    EXPECT_EQ(slack->signIns, 1);
}

} // namespace
