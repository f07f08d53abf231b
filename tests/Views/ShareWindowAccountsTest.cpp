// The Share to Slack window shows a note of the signed-in Google account: it
// closes when that account leaves, as the alert panels do.
#include "App/AppModelFixture.h"
#include "Views/ActiveWindow.h"

#include "testkit/FakeSlackServer.h"
#include "testkit/RecordingBrowser.h"

#include "Services/Slack/SlackShareModel.h"
#include "Views/Share/ShareNoteView.h"
#include "Views/Share/ShareWindowController.h"

#include <QPointer>
#include <QTest>

using namespace AppTest;

namespace {

class ShareWindowAccounts : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        Keychain(keychain).setString(QStringLiteral("xoxp-accounts"), SlackShareModel::tokenKey);
        FakeSlackServer::Response identity = FakeSlackServer::ok({{"user_id", "U1"}, {"team", "Acme"}, {"user", "kim"}});
        identity.headers.append(QPair<QByteArray, QByteArray>("X-OAuth-Scopes", "chat:write,channels:read,groups:read"));
        slack.on("auth.test", identity);
        slack.setChannels(QJsonArray{QJsonObject{{"id", "C1"}, {"name", "general"}, {"is_private", false}}});
    }
    void TearDown() override
    {
        controller.reset();
        AppModelTest::TearDown();
    }

    FakeSlackServer slack;
    std::unique_ptr<ShareWindowController> controller;
};

} // namespace

TEST_F(ShareWindowAccounts, TheWindowClosesWhenTheGoogleAccountLeaves)
{
    const std::function<void(AppModel &)> leaves[] = {
        [](AppModel &model) { model.signOutGoogle(); },
        [this](AppModel &model) {
            account->nextCredential = FakeGoogleAccount::credential(QStringLiteral("lee@elsewhere.test"));
            model.signInWithGoogle();
        },
    };
    int index = 0;
    for (const auto &leave : leaves) {
        SCOPED_TRACE(index++);
        defaults->set(AppModel::accountLastRefKey, Log::ref(me));
        makeSignedIn(me);
        controller = std::make_unique<ShareWindowController>(ShareWindowController::Dependencies{
            slack.baseUrl(), Keychain(keychain), {}, std::make_shared<RecordingBrowser>(), {}, model.get()});
        Meeting meeting;
        meeting.id = QStringLiteral("primary|board");
        meeting.title = QStringLiteral("Board review");
        meeting.start = kst(3, 2, 11);
        controller->show(meeting, QStringLiteral("Board numbers"), std::nullopt);
        QPointer<QWidget> window = controller->window();
        ASSERT_TRUE(showActive(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->view()->screen() == ShareNoteContent::Screen::form; }, 5000));

        leave(*model);
        drainEvents();
        EXPECT_EQ(controller->window(), nullptr);
        EXPECT_TRUE(window.isNull() || !window->isVisible());
        spinUntil([&] { return !model->isGoogleSigningIn() && !model->isInAccountTransition(); });
        settle();
        controller.reset();
        model.reset();
        drainEvents();
    }
}
