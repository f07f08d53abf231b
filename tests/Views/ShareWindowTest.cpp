// The Share to Slack window against the fake Slack server: the screens it
// moves through, which key goes where (the recipient list or the window),
// and what reaches Slack when the note is sent.
#include "ActiveWindow.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeSlackServer.h"
#include "testkit/MemorySecretStore.h"
#include "testkit/RecordingBrowser.h"

#include "Diagnostics/Feedback.h"
#include "Presentation/RecipientFieldState.h"
#include "Presentation/ShareSignIn.h"
#include "Services/Slack/SlackShare.h"
#include "Services/Slack/SlackShareModel.h"
#include "Support/HTTP.h"
#include "Support/Log.h"
#include "Views/Share/RecipientChip.h"
#include "Views/Share/RecipientList.h"
#include "Views/Share/ShareNoteView.h"
#include "Views/Share/ShareWindowController.h"
#include "Views/Share/SlackRecipientField.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using QuorvantaTest::FakeSlackServer;
using Screen = ShareNoteContent::Screen;
using State = SlackShareModel::State;

namespace {

const QString token = QStringLiteral("xoxp-share-window-token");

// The app's sign-in as the window sees it, driven by the test.
class FakeSignIn final : public ShareSignIn {
public:
    bool isSigningIn() const override { return signingIn; }
    std::optional<QString> error() const override { return failure; }
    bool isAvailable() const override { return available; }
    void signIn() override { ++started; }

    void setSigningIn(bool value)
    {
        signingIn = value;
        emit signingInChanged(value);
    }

    bool signingIn = false;
    bool available = true;
    std::optional<QString> failure;
    int started = 0;
};

Attendee person(const QString &email, bool self = false)
{
    Attendee a;
    a.email = email;
    a.isSelf = self;
    return a;
}

class ShareWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keychain(keyring).setString(token, SlackShareModel::tokenKey);
        FakeSlackServer::Response identity = FakeSlackServer::ok({{"user_id", "U1"}, {"team", "Acme"}, {"user", "kim"}});
        identity.headers.append(QPair<QByteArray, QByteArray>(
            "X-OAuth-Scopes", "chat:write,channels:read,groups:read,users:read,users:read.email,im:write,mpim:write"));
        slack.on("auth.test", identity);
        slack.setChannels(QJsonArray{QJsonObject{{"id", "C1"}, {"name", "general"}, {"is_private", false}},
                                     QJsonObject{{"id", "C2"}, {"name", "design"}, {"is_private", false}}});
        slack.setUsers({{"ana@example.com",
                         QJsonObject{{"id", "U2"}, {"name", "ana"}, {"profile", QJsonObject{{"real_name", "Ana Lee"}}}}}});
        slack.on("conversations.open", FakeSlackServer::ok({{"channel", QJsonObject{{"id", "D9"}}}}));
        slack.on("chat.postMessage", FakeSlackServer::ok({{"channel", "C1"}, {"ts", "1700000000.000100"}}));
        slack.on("chat.getPermalink", FakeSlackServer::ok({{"permalink", "https://acme.slack.com/archives/C1/p1"}}));

        controller = std::make_unique<ShareWindowController>(ShareWindowController::Dependencies{
            slack.baseUrl(), Keychain(keyring),
            [this] {
                auto made = std::make_unique<FakeSignIn>();
                signIn = made.get();
                return made;
            },
            browser, {}});

        meeting.id = "evt-1";
        meeting.title = "Design <review> & plan";
        meeting.start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    }
    void TearDown() override
    {
        controller.reset();
        QuorvantaTest::drainEvents();
        HTTP::session().manager()->clearConnectionCache();
    }

    // Opens the window and waits for the given screen.
    ShareNoteView &open(const QString &note = "Agenda\n\n- budget", std::optional<QString> sinceLast = std::nullopt,
                        Screen until = Screen::form)
    {
        controller->show(meeting, note, sinceLast);
        EXPECT_TRUE(showActive(controller->window()));
        ShareNoteView *view = controller->view();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->screen() == until; }, 5000));
        return *view;
    }

    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

    FakeSlackServer slack;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::shared_ptr<QuorvantaTest::RecordingBrowser> browser = std::make_shared<QuorvantaTest::RecordingBrowser>();
    std::unique_ptr<ShareWindowController> controller;
    FakeSignIn *signIn = nullptr;
    Meeting meeting;
};

} // namespace

TEST_F(ShareWindowFixture, ReturnPicksFromTheOpenListThenSendsTheNoteAsBuilt)
{
    meeting.attendees = {person("me@example.com", true), person("ana@example.com")};
    ShareNoteView &view = open("  Agenda\n\n- budget  ", QString("Shipped v2"));
    SlackRecipientField *field = view.recipientField();
    ASSERT_TRUE(field);
    // The title names the app too, for the taskbar's entry.
    EXPECT_EQ(controller->window()->windowTitle(), "Share to Slack — Quorvanta");
    // The one other attendee is chosen in advance and shown as the chip.
    ASSERT_TRUE(field->chip()->isVisible());
    EXPECT_EQ(field->chip()->destination().id, "U2");
    // The preview shows the message as plain text.
    auto *preview = view.findChild<QPlainTextEdit *>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->toPlainText().startsWith("📝 Prep note · Design <review> & plan\n"));

    // Clicking the chip opens the search with the focus in the input.
    QTest::mouseClick(field->chip(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return field->input()->hasFocus(); }));
    EXPECT_TRUE(view.pickerOpen());
    EXPECT_TRUE(field->list()->isVisible());
    QTest::keyClicks(field->input(), "gen");
    EXPECT_EQ(view.share().query(), "gen");

    // Return with the list open picks the highlighted row and sends nothing.
    QTest::keyClick(field->input(), Qt::Key_Return);
    ASSERT_TRUE(view.share().selected());
    EXPECT_EQ(view.share().selected()->id, "C1");
    EXPECT_FALSE(view.pickerOpen());
    EXPECT_FALSE(field->list()->isVisible());
    QTest::qWait(50);
    EXPECT_EQ(slack.count("chat.postMessage"), 0);

    // Return with the list closed sends.
    QTest::keyClick(controller->window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return view.screen() == Screen::sent; }));
    ASSERT_EQ(slack.count("chat.postMessage"), 1);
    const QJsonObject body = FakeSlackServer::jsonBody(slack.requests("chat.postMessage").first());
    EXPECT_EQ(body.value("channel").toString(), "C1");
    EXPECT_EQ(body.value("text").toString(),
              SlackShare::message(meeting.title, meeting.start, "  Agenda\n\n- budget  ", QString("Shipped v2")));
    EXPECT_EQ(slack.count("conversations.open"), 0);
    EXPECT_TRUE(slack.violations().isEmpty()) << slack.violations().join("\n").toStdString();

    // "Open in Slack" opens the permalink and closes the window.
    QPushButton *openInSlack = nullptr;
    for (auto *button : view.findChildren<QPushButton *>())
        if (button->text() == "Open in Slack" && button->isVisible())
            openInSlack = button;
    ASSERT_TRUE(openInSlack);
    QTest::mouseClick(openInSlack, Qt::LeftButton);
    ASSERT_EQ(browser->opened.size(), 1);
    EXPECT_EQ(browser->opened.first(), QUrl("https://acme.slack.com/archives/C1/p1"));
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_EQ(Feedback::screen(), "share.slack");
}

TEST_F(ShareWindowFixture, EscapeInTheRecipientInputIsTheFieldsAndClosesTheWindowElsewhere)
{
    struct Case {
        const char *name;
        std::vector<Attendee> attendees;
        // After the first Escape: the chip of the earlier choice, or the empty input.
        bool chipAfterwards;
    };
    const Case cases[] = {
        // A destination chosen in advance: the chip, opened by a click.
        {"with a choice", {person("ana@example.com")}, true},
        // Nothing chosen: the list is open from the start.
        {"without a choice", {}, false},
    };
    for (const auto &c : cases) {
        meeting.attendees = c.attendees;
        ShareNoteView &view = open();
        SlackRecipientField *field = view.recipientField();
        ASSERT_TRUE(field) << c.name;
        if (field->chip()->isVisible())
            QTest::mouseClick(field->chip(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return field->input()->hasFocus(); })) << c.name;
        ASSERT_TRUE(field->list()->isVisible()) << c.name;
        QTest::keyClicks(field->input(), "des");

        QTest::keyClick(field->input(), Qt::Key_Escape);
        ASSERT_NE(controller->window(), nullptr) << c.name;
        EXPECT_EQ(view.share().query(), "") << c.name;
        EXPECT_EQ(field->chip()->isVisible(), c.chipAfterwards) << c.name;
        if (!c.chipAfterwards) {
            // The emptied query opened the list again; Escape closes it, and
            // any number of Escapes more stay in the field.
            for (int press = 0; press < 3; ++press) {
                QTest::keyClick(field->input(), Qt::Key_Escape);
                EXPECT_FALSE(field->list()->isVisible()) << c.name;
                EXPECT_FALSE(view.pickerOpen()) << c.name;
                ASSERT_NE(controller->window(), nullptr) << c.name << ": Escape in the input closed the window";
            }
            EXPECT_TRUE(field->input()->hasFocus()) << c.name;
            // Escape from anywhere else in the window closes it.
            QPushButton *cancel = nullptr;
            for (auto *button : view.findChildren<QPushButton *>())
                if (button->text() == "Cancel" && button->isVisible())
                    cancel = button;
            ASSERT_TRUE(cancel) << c.name;
            cancel->setFocus(Qt::TabFocusReason);
        }
        EXPECT_FALSE(field->list()->isVisible()) << c.name;

        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : controller->window();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_EQ(controller->window(), nullptr) << c.name;
        QuorvantaTest::drainEvents();
    }
    EXPECT_EQ(slack.count("chat.postMessage"), 0);
}

TEST_F(ShareWindowFixture, ReturnAndEscapeWorkFromTheMomentTheWindowShows)
{
    // The common case: the one other attendee is chosen in advance, the chip
    // shows, and nothing in the window has the keyboard yet.
    struct Case {
        const char *name;
        Qt::Key key;
        bool sends;
    };
    const Case cases[] = {
        {"Return sends", Qt::Key_Return, true},
        {"Enter sends", Qt::Key_Enter, true},
        {"Escape closes", Qt::Key_Escape, false},
    };
    meeting.attendees = {person("me@example.com", true), person("ana@example.com")};
    for (const auto &c : cases) {
        const int posted = slack.count("chat.postMessage");
        ShareNoteView &view = open();
        ASSERT_TRUE(view.recipientField()->chip()->isVisible()) << c.name;
        QTest::keyClick(controller->window(), c.key);
        if (c.sends) {
            ASSERT_TRUE(waitFor([&] { return view.screen() == Screen::sent; })) << c.name;
            EXPECT_EQ(slack.count("chat.postMessage"), posted + 1) << c.name;
            controller->window()->close();
        } else {
            EXPECT_EQ(controller->window(), nullptr) << c.name;
            EXPECT_EQ(slack.count("chat.postMessage"), posted) << c.name;
        }
        QuorvantaTest::drainEvents();
    }
}

TEST_F(ShareWindowFixture, ArrowsAndClicksInTheList)
{
    QJsonArray channels;
    for (int i = 0; i < 20; ++i)
        channels.append(QJsonObject{{"id", QStringLiteral("C%1").arg(i + 10)}, {"name", QStringLiteral("team-%1").arg(i + 10)},
                                    {"is_private", false}});
    slack.setChannels(channels);
    ShareNoteView &view = open();
    SlackRecipientField *field = view.recipientField();
    ASSERT_TRUE(waitFor([&] { return field->input()->hasFocus(); }));
    RecipientList *list = field->list();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->cardRect().width(), 340);
    // The list floats over the form and stays inside the window, shadow and
    // all; what does not fit scrolls.
    EXPECT_TRUE(view.rect().contains(list->geometry())) << ::testing::PrintToString(list->geometry());
    EXPECT_GE(list->cardRect().height(), RecipientFieldState::listHeight(5));
    EXPECT_LE(list->cardRect().height(), RecipientFieldState::listHeight(8));
    // Its names read in the field's own font.
    EXPECT_EQ(RecipientList::nameFont(), field->input()->font());

    // Below the eighth row the list scrolls just enough to show the highlight.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(field->input(), Qt::Key_Down);
    EXPECT_EQ(field->state().highlighted(), 9);
    const QRect row = list->rowRect(9);
    const QRect card = list->cardRect();
    EXPECT_LE(row.bottom(), card.bottom());
    EXPECT_GE(row.top(), card.top());
    EXPECT_GE(row.bottom(), card.bottom() - 8); // the least scrolling: at the bottom edge

    // A click picks the clicked row, not the highlighted one.
    const QRect second = list->rowRect(7);
    const auto expected = field->state().results()[7];
    QWidget *rows = list->scrollArea()->widget();
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->mapFrom(list, second.center()));
    ASSERT_TRUE(view.share().selected());
    EXPECT_EQ(view.share().selected()->id, expected.id);
    EXPECT_TRUE(field->chip()->isVisible());
}

TEST_F(ShareWindowFixture, TheFormIsAsTallAsItsRowsAndTheWindowOnlyCloses)
{
    meeting.attendees = {person("ana@example.com")};
    ShareNoteView &view = open();
    QCoreApplication::processEvents();
    const QPlainTextEdit *preview = nullptr;
    for (const auto *each : view.findChildren<QPlainTextEdit *>())
        if (each->isVisible())
            preview = each;
    ASSERT_NE(preview, nullptr);
    // The buttons follow the preview at the form's spacing: no empty band.
    const int previewBottom = preview->mapTo(&view, QPoint(0, preview->height())).y();
    const int buttonsTop = view.primaryButton()->mapTo(&view, QPoint(0, 0)).y();
    EXPECT_GE(buttonsTop - previewBottom, 12);
    EXPECT_LE(buttonsTop - previewBottom, 20);

    // Titled and closable, neither minimisable nor maximisable, and of one size.
    QWidget *window = controller->window();
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
}

TEST_F(ShareWindowFixture, AFailedSendKeepsTheFormAndSendsAgain)
{
    meeting.attendees = {person("ana@example.com")};
    slack.onSequence("chat.postMessage",
                     {FakeSlackServer::error("not_in_channel"), FakeSlackServer::ok({{"channel", "D9"}, {"ts", "1.2"}})});
    slack.on("chat.getPermalink", FakeSlackServer::error("message_not_found"));
    ShareNoteView &view = open();
    const QString previewBefore = view.findChild<QPlainTextEdit *>()->toPlainText();

    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view.share().state().kind == State::Kind::failed; }));
    // To a colleague: the direct message is opened first.
    EXPECT_EQ(FakeSlackServer::jsonBody(slack.requests("conversations.open").first()), (QJsonObject{{"users", "U2"}}));
    EXPECT_EQ(view.screen(), Screen::form);
    EXPECT_TRUE(view.recipientField()->chip()->isVisible());
    EXPECT_EQ(view.recipientField()->chip()->destination().id, "U2");
    EXPECT_EQ(view.findChild<QPlainTextEdit *>()->toPlainText(), previewBefore);
    bool failureShown = false;
    for (auto *label : view.findChildren<QLabel *>())
        failureShown |= label->isVisible() && label->text() == "You can't post in that channel. Pick another, or post to yourself.";
    EXPECT_TRUE(failureShown);
    EXPECT_TRUE(view.primaryButton()->isEnabled());

    // Return sends again; without a permalink only "Done" is offered.
    QTest::keyClick(controller->window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return view.screen() == Screen::sent; }));
    EXPECT_EQ(slack.count("chat.postMessage"), 2);
    for (auto *button : view.findChildren<QPushButton *>())
        EXPECT_FALSE(button->isVisible() && button->text() == "Open in Slack");
    QTest::keyClick(controller->window(), Qt::Key_Return); // "Done"
    EXPECT_EQ(controller->window(), nullptr);
}

TEST_F(ShareWindowFixture, ConnectPromptSignInAndReloadWhenASignInEnds)
{
    Keychain(keyring).setString(std::nullopt, SlackShareModel::tokenKey);
    ShareNoteView &view = open({}, std::nullopt, Screen::connect);
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(view.primaryButton());
    EXPECT_EQ(view.primaryButton()->text(), "Sign In with Slack…");
    QTest::keyClick(controller->window(), Qt::Key_Return);
    EXPECT_EQ(signIn->started, 1);

    // Without a relay address the button is disabled and Return starts nothing.
    signIn->available = false;
    signIn->setSigningIn(true);
    signIn->setSigningIn(false); // the reload keeps the connect prompt (still no token)
    ASSERT_TRUE(waitFor([&] { return view.screen() == Screen::connect && view.primaryButton(); }));
    EXPECT_FALSE(view.primaryButton()->isEnabled());
    QTest::keyClick(controller->window(), Qt::Key_Return);
    EXPECT_EQ(signIn->started, 1);

    // A sign-in that ends elsewhere with a token stored: the window reloads into the form.
    Keychain(keyring).setString(token, SlackShareModel::tokenKey);
    signIn->setSigningIn(true);
    signIn->setSigningIn(false);
    ASSERT_TRUE(waitFor([&] { return view.screen() == Screen::form; }));
    EXPECT_EQ(slack.count("auth.test"), 1);
}

// The destinations came with one Slack token: after a reconnect to another
// workspace, or a disconnect, Send posts nothing and the window loads again.
TEST_F(ShareWindowFixture, SendNeverPostsWithAnotherTokenThanTheDestinationsCameWith)
{
    struct Case {
        const char *name;
        std::optional<QString> storedSince;
        Screen after;
    };
    const Case cases[] = {{"connected to another workspace", QStringLiteral("xoxp-other-workspace"), Screen::form},
                          {"disconnected", std::nullopt, Screen::connect}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Keychain(keyring).setString(token, SlackShareModel::tokenKey);
        ShareNoteView &view = open();
        SlackShareModel &share = view.share();
        const auto general = std::find_if(share.destinations().begin(), share.destinations().end(),
                                          [](const SlackShare::Destination &d) { return d.id == "C1"; });
        ASSERT_NE(general, share.destinations().end());
        share.setSelected(*general);
        const int identities = slack.count("auth.test");

        Keychain(keyring).setString(c.storedSince, SlackShareModel::tokenKey);
        QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return view.screen() == c.after && share.state().kind != State::Kind::sending; }));
        EXPECT_EQ(slack.count("chat.postMessage"), 0);
        EXPECT_EQ(share.selected(), std::nullopt);
        EXPECT_EQ(slack.count("auth.test"), identities + (c.storedSince ? 1 : 0));
        controller->window()->close();
    }
}

TEST_F(ShareWindowFixture, ASecondShowReplacesTheOpenWindow)
{
    ShareNoteView &first = open();
    QPointer<QWidget> firstWindow = controller->window();
    QPointer<ShareNoteView> firstView(&first);
    controller->show(meeting, "Another note", std::nullopt);
    // The new window starts over, loading its channels (the fake answers soon after).
    ASSERT_TRUE(controller->window());
    EXPECT_EQ(controller->view()->screen(), Screen::loading);
    QuorvantaTest::drainEvents();
    EXPECT_TRUE(firstWindow.isNull());
    EXPECT_TRUE(controller->window());
}
