// The popup's root view over a model built with fakes: its keys and their
// enabling, the screen it reports, the answers to "Open note" and to a
// search result, and the connect screen while no account is connected.
#include "App/AppModelSearchPeer.h"

#include "App/AppActions.h"
#include "AppUI/PopupHost.h"
#include "Diagnostics/Feedback.h"
#include "Presentation/PopoverViewState.h"
#include "Support/DayKey.h"
#include "Support/UserDefaults.h"
#include "Views/Popover/ConnectGoogleView.h"
#include "Views/Popover/MenuContentView.h"
#include "Views/Popover/PopoverAgenda.h"
#include "Views/Search/SearchBar.h"
#include "Views/Shared/ClampedText.h"
#include "Views/Shared/DayNavigator.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/MiniSpinner.h"
#include "Views/Shared/PillButton.h"
#include "Views/ActiveWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextDocumentFragment>

using namespace AppTest;

namespace {

class MenuContentViewTest : public OrchestrationTest {
protected:
    void SetUp() override
    {
        OrchestrationTest::SetUp();
        Feedback::resetForTesting();
    }
    void TearDown() override
    {
        view.reset();
        AppActions::closePopover = nullptr;
        AppActions::openSettings = nullptr;
        OrchestrationTest::TearDown();
    }

    MenuContentView &makeView(std::optional<QRect> screen = QRect(0, 0, 1440, 900))
    {
        MenuContentView::Dependencies d;
        d.screenArea = [screen] { return screen; };
        d.location = [] { return AppMover::Location::installed; };
        d.googleConfigured = [this] { return configured; };
        d.timeZone = [this] { return zone; };
        d.quit = [this] { ++quits; };
        view = std::make_unique<MenuContentView>(*model, d);
        return *view;
    }

    // Today (Mar 2 in Seoul, 10:00) with a meeting that ended at 9:30 and one at 11:00.
    AppModel &signedInWithToday()
    {
        auto &m = makeSignedIn();
        AppModelSearchPeer::setMeetings(m, {meeting("early", kst(3, 2, 9)), meeting("later", kst(3, 2, 11))});
        return m;
    }

    static SearchIndex::Hit hit(const QDateTime &at, std::optional<QString> meetingID)
    {
        SearchIndex::Hit h;
        h.docID = meetingID ? *meetingID : QStringLiteral("brief:") + at.toString(Qt::ISODate);
        h.meetingID = std::move(meetingID);
        h.at = at;
        return h;
    }

    bool configured = true;
    int quits = 0;
    std::unique_ptr<MenuContentView> view;
};

// ---- Keys ----

TEST_F(MenuContentViewTest, RefreshKeyIsOffWhileARefreshOrADayLoadRunsAndWithoutAnAccount)
{
    google.setEvents("primary", {});
    auto &model = makeSignedIn();
    auto &v = makeView();
    EXPECT_EQ(v.refreshAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(v.refreshButton()->help(), "Refresh (Ctrl+R)");
    EXPECT_EQ(v.settingsButton()->help(), "Settings (Ctrl+,)");
    EXPECT_TRUE(v.refreshAction()->isEnabled());

    // A refresh started from the view itself: the spinner stands in for the button.
    v.refreshAction()->trigger();
    ASSERT_TRUE(model.isRefreshing());
    EXPECT_FALSE(v.refreshAction()->isEnabled());
    EXPECT_FALSE(v.refreshButton()->isVisibleTo(&v));
    EXPECT_TRUE(v.refreshSpinner()->isVisibleTo(&v));
    settle();
    EXPECT_TRUE(v.refreshAction()->isEnabled());
    EXPECT_TRUE(v.refreshButton()->isVisibleTo(&v));

    model.showDay(1);
    ASSERT_TRUE(model.isLoadingDay());
    EXPECT_FALSE(v.refreshAction()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !model.isLoadingDay(); }));
    EXPECT_TRUE(v.refreshAction()->isEnabled());

    model.publishGoogleAccount(false, std::nullopt, {});
    EXPECT_FALSE(v.refreshAction()->isEnabled());
}

TEST_F(MenuContentViewTest, DayKeysAreOffWhileTheSearchFieldHasTheKeyboardOrANoteIsEdited)
{
    makeSignedIn();
    auto &v = makeView();
    ASSERT_TRUE(showActive(&v));
    EXPECT_TRUE(v.dayNavigator()->shortcutsEnabled());

    // Ctrl+F gives the search field the keyboard.
    QTest::keyClick(&v, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return v.searchBar()->field()->hasFocus(); }));
    EXPECT_TRUE(v.isSearchFocused());
    EXPECT_FALSE(v.dayNavigator()->shortcutsEnabled());

    v.searchBar()->setFocused(false);
    ASSERT_TRUE(spinUntil([&] { return !v.isSearchFocused(); }));
    EXPECT_TRUE(v.dayNavigator()->shortcutsEnabled());

    QObject editor;
    v.viewState().editing().contribute(&editor, true);
    EXPECT_FALSE(v.dayNavigator()->shortcutsEnabled());
    v.viewState().editing().contribute(&editor, false);
    EXPECT_TRUE(v.dayNavigator()->shortcutsEnabled());
}

TEST_F(MenuContentViewTest, AnotherDaysHeaderShortensTheDateRatherThanCuttingIt)
{
    // Beside the Today button there is less room: the date takes its short
    // form ("Yesterday  Mar 1", "Thu  Mar 5") instead of "Thursday  Ma…".
    google.setEvents("primary", {});
    auto &model = makeSignedIn();
    auto &v = makeView();
    ASSERT_TRUE(showActive(&v));
    for (const int offset : {-1, 1, 3, -4, 6, 10, -30}) {
        model.showDay(offset);
        ASSERT_TRUE(spinUntil([&] { return !model.isLoadingDay(); })) << offset;
        QApplication::processEvents();
        const QString shown = QTextDocumentFragment::fromHtml(v.titleLabel()->text()).toPlainText();
        EXPECT_FALSE(shown.contains(QStringLiteral("…"))) << offset << ": " << qPrintable(shown);
        // Both the day and its date are there.
        EXPECT_TRUE(shown.contains(QStringLiteral("  "))) << offset << ": " << qPrintable(shown);
    }
    model.showDay(0);
}

TEST_F(MenuContentViewTest, QuitAndSettingsKeysReachTheApp)
{
    makeSignedIn();
    auto &v = makeView();
    int settings = 0;
    AppActions::openSettings = [&] { ++settings; };
    ASSERT_TRUE(showActive(&v));
    QTest::keyClick(&v, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(&v, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);
}

// ---- Heights ----

TEST_F(MenuContentViewTest, ScrollAreasTakeTheirLimitedHeights)
{
    makeSignedIn();
    auto &v = makeView();
    v.show();
    drainEvents();
    // The agenda's content (240 in the stand-in agenda) with 12 below fits a 900-high screen.
    EXPECT_EQ(v.agendaArea()->height(), qRound(v.agendaFrameHeight()));
    EXPECT_FALSE(v.resultsArea()->isVisibleTo(&v));

    model->updateSearch("q");
    EXPECT_TRUE(v.isSearching());
    EXPECT_TRUE(v.resultsArea()->isVisibleTo(&v));
    EXPECT_LE(v.agendaFrameHeight(), 360);
    EXPECT_GE(v.resultsFrameHeight(), 60);
    EXPECT_EQ(v.resultsArea()->height(), qRound(v.resultsFrameHeight()));
    // The view asks for exactly what it shows.
    EXPECT_EQ(v.sizeHint().width(), 360);
}

TEST_F(MenuContentViewTest, ThePopupFollowsTheViewsHeight)
{
    makeSignedIn();
    auto &v = makeView();
    PopupHost host(view.release(), PopupHost::Mode::window);
    host.open(std::nullopt);
    drainEvents();
    const int closedSearch = host.height();
    EXPECT_EQ(closedSearch, v.sizeHint().height());

    // The results open under the footer: the window grows with them, and shrinks back.
    model->updateSearch("q");
    drainEvents();
    EXPECT_EQ(host.height(), v.sizeHint().height());
    EXPECT_GT(host.height(), closedSearch);
    model->clearSearch();
    drainEvents();
    EXPECT_EQ(host.height(), closedSearch);
}

// ---- The screen report ----

TEST_F(MenuContentViewTest, ReportsTheScreenOnOpeningAndOnEveryChange)
{
    signedInWithToday();
    auto &v = makeView();
    // Nothing while the popup is closed: feedback keeps what the host reported.
    model->showDay(2);
    EXPECT_EQ(Feedback::screen(), "launch");

    v.show();
    EXPECT_EQ(Feedback::screen(), "agenda.day");
    EXPECT_EQ(Feedback::screenFields(), (QMap<QString, QString>{{"day", "2"}}));
    model->showDay(0);
    EXPECT_EQ(Feedback::screen(), "agenda.today");
    v.viewState().setExpandedID(QStringLiteral("primary|later"));
    EXPECT_EQ(Feedback::screen(), "prep");
    EXPECT_EQ(Feedback::screenFields().value("prep"), "none");

    // Closing reports "closed" (the host does); the next opening renews the report.
    v.hide();
    Feedback::setScreen("closed");
    v.show();
    EXPECT_EQ(Feedback::screen(), "prep");
}

TEST_F(MenuContentViewTest, AClosedPopupDrawsNothingUntilItOpensAgain)
{
    signedInWithToday();
    auto &v = makeView();
    PopupHost host(view.release(), PopupHost::Mode::window);
    host.open(std::nullopt);
    drainEvents();
    const QString todaysTitle = v.titleLabel()->text();
    ASSERT_EQ(v.agenda()->meetingRow(QStringLiteral("primary|added")), nullptr);
    host.close();
    drainEvents();

    // While it is closed, a meeting comes, the day changes and the minutes pass: nothing is redrawn.
    AppModelSearchPeer::setMeetings(*model, {meeting("early", kst(3, 2, 9)), meeting("later", kst(3, 2, 11)),
                                             meeting("added", kst(3, 2, 15))});
    model->showDay(1);
    for (int minute = 1; minute <= 3; ++minute) {
        clock->set(kst(3, 2, 10, minute));
        model->tick();
    }
    drainEvents();
    EXPECT_EQ(v.titleLabel()->text(), todaysTitle);

    // Opening it shows all of it at once.
    host.open(std::nullopt);
    EXPECT_NE(v.titleLabel()->text(), todaysTitle);
    model->showDay(0);
    drainEvents();
    EXPECT_EQ(v.titleLabel()->text(), todaysTitle);
    EXPECT_NE(v.agenda()->meetingRow(QStringLiteral("primary|added")), nullptr);
    host.close();
    drainEvents();

    // Closed on today, a meeting that arrives is drawn by the first sight of the popup.
    AppModelSearchPeer::setMeetings(*model, {meeting("early", kst(3, 2, 9)), meeting("later", kst(3, 2, 11)),
                                             meeting("added", kst(3, 2, 15)), meeting("latest", kst(3, 2, 17))});
    drainEvents();
    EXPECT_EQ(v.agenda()->meetingRow(QStringLiteral("primary|latest")), nullptr);
    host.open(std::nullopt);
    EXPECT_NE(v.agenda()->meetingRow(QStringLiteral("primary|latest")), nullptr);
}

TEST_F(MenuContentViewTest, FeedbackButtonTakesTheLastReportAndClosesThePopupFirst)
{
    signedInWithToday();
    auto &v = makeView();
    v.show();
    QStringList steps;
    AppActions::closePopover = [&] {
        steps << Feedback::screen();
        Feedback::setScreen("closed");
    };
    v.feedbackButton()->click();
    EXPECT_EQ(steps, QStringList{"agenda.today"});
}

// ---- "Open note" ----

TEST_F(MenuContentViewTest, OpenNoteOfAnEndedMeetingUnfoldsItInsideTheOpenedEarlierSection)
{
    signedInWithToday();
    auto &v = makeView();
    model->setRequestedNoteID(QStringLiteral("primary|early"));
    EXPECT_EQ(v.viewState().expandedID(), QStringLiteral("primary|early"));
    EXPECT_TRUE(v.viewState().showEarlier());
    EXPECT_FALSE(model->requestedNoteID());
    EXPECT_EQ(model->dayOffset(), 0);
}

TEST_F(MenuContentViewTest, OpenNoteOfAComingMeetingLeavesEarlierAsItWas)
{
    signedInWithToday();
    // A request made before the popup's view existed is answered when it is made.
    model->setRequestedNoteID(QStringLiteral("primary|later"));
    auto &v = makeView();
    EXPECT_EQ(v.viewState().expandedID(), QStringLiteral("primary|later"));
    EXPECT_FALSE(v.viewState().showEarlier());
    EXPECT_FALSE(model->requestedNoteID());
}

// ---- Search hits ----

TEST_F(MenuContentViewTest, MeetingHitsOpenTheirDayAndUnfoldTheMeeting)
{
    const struct {
        const char *name;
        QDateTime at;
        int offset;
        bool earlier;
    } cases[] = {
        {"yesterday's meeting", kst(3, 1, 15), -1, false},
        {"a past meeting of today opens Earlier", kst(3, 2, 9), 0, true},
        {"a coming meeting of today", kst(3, 2, 11), 0, false},
        {"next week's meeting", kst(3, 9, 9), 7, false},
    };
    signedInWithToday();
    for (const auto &c : cases) {
        // A fresh view: nothing unfolded, "Earlier" folded.
        auto &v = makeView();
        model->updateSearch("plan");
        v.openSearchHit(hit(c.at, QStringLiteral("primary|hit")));
        EXPECT_EQ(model->dayOffset(), c.offset) << c.name;
        EXPECT_EQ(v.viewState().expandedID(), QStringLiteral("primary|hit")) << c.name;
        EXPECT_EQ(v.viewState().showEarlier(), c.earlier) << c.name;
        EXPECT_TRUE(model->searchQuery().isEmpty()) << c.name;
        EXPECT_FALSE(v.isSearching()) << c.name;
        view.reset();
        model->showDay(0);
    }
}

TEST_F(MenuContentViewTest, BriefHitOpensTheCardOfADayThatHasABrief)
{
    signedInWithToday();
    auto &v = makeView();
    const QDateTime twoDaysAgo = kst(2, 28, 0);
    const QString key = DayKey::of(twoDaysAgo, zone);
    model->generateBrief(twoDaysAgo, {meeting("old", kst(2, 28, 9))}, false);
    briefs.finish(generated(key));
    model->toggleBrief(twoDaysAgo, {}); // closes the card the generation opened
    ASSERT_FALSE(model->briefExpandedDays().contains(key));
    const size_t calls = briefs.calls.size();

    v.openSearchHit(hit(kst(2, 28, 7), std::nullopt));
    EXPECT_EQ(model->dayOffset(), -2);
    EXPECT_TRUE(model->briefExpandedDays().contains(key));
    EXPECT_EQ(briefs.calls.size(), calls);
    EXPECT_EQ(v.screen().feature, "brief");

    // A brief hit of a day whose card is open only moves to that day.
    model->showDay(0);
    v.openSearchHit(hit(kst(2, 28, 7), std::nullopt));
    EXPECT_EQ(model->dayOffset(), -2);
    EXPECT_TRUE(model->briefExpandedDays().contains(key));
}

TEST_F(MenuContentViewTest, BriefHitOfADayWithoutAStoredBriefMakesNoBriefFromTheEmptiedList)
{
    signedInWithToday();
    auto &v = makeView();
    // Ten days ago: the brief is found by search but no longer kept by the
    // model, and showDay has just emptied the day's meetings while it loads.
    const QDateTime at = kst(2, 20, 7);
    const QString key = DayKey::of(at, zone);
    v.openSearchHit(hit(at, std::nullopt));
    EXPECT_EQ(model->dayOffset(), -10);
    EXPECT_TRUE(briefs.calls.empty());
    EXPECT_FALSE(model->briefGeneratingDays().contains(key));
    EXPECT_FALSE(model->briefExpandedDays().contains(key));
}

// ---- Without an account ----

TEST_F(MenuContentViewTest, WithoutAnAccountTheConnectScreenFillsTheMainArea)
{
    make();
    auto &v = makeView();
    v.show();
    EXPECT_TRUE(v.connectView()->isVisibleTo(&v));
    EXPECT_FALSE(v.agendaArea()->isVisibleTo(&v));
    EXPECT_FALSE(v.dayNavigator()->isVisibleTo(&v));
    EXPECT_FALSE(v.refreshButton()->isVisibleTo(&v));
    EXPECT_FALSE(v.searchBar()->isVisibleTo(&v));
    EXPECT_FALSE(v.refreshAction()->isEnabled());
    EXPECT_EQ(Feedback::screen(), "signin");
    EXPECT_TRUE(Feedback::screenFields().isEmpty());

    // Connecting replaces it with the agenda.
    model->publishGoogleAccount(true, me, {});
    EXPECT_FALSE(v.connectView()->isVisibleTo(&v));
    EXPECT_TRUE(v.agendaArea()->isVisibleTo(&v));
    EXPECT_TRUE(v.searchBar()->isVisibleTo(&v));
    EXPECT_EQ(Feedback::screen(), "agenda.today");
}

TEST_F(MenuContentViewTest, NoticeLineShowsTheModelsMessageWhileConnected)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    auto &model = makeSignedIn();
    await(model.refresh());
    auto &v = makeView();
    v.show();
    EXPECT_FALSE(v.noticeRow()->isVisibleTo(&v));

    google.failNext(primaryEvents, 10, 404, "Not Found", "notFound");
    await(model.refresh());
    ASSERT_TRUE(model.errorMessage().has_value());
    EXPECT_TRUE(v.noticeRow()->isVisibleTo(&v));
    EXPECT_EQ(v.noticeText()->text(), *model.errorMessage());
    EXPECT_EQ(v.noticeRow()->toolTip(), *model.errorMessage());
}

TEST_F(MenuContentViewTest, ConnectScreenFollowsTheModelsSignIn)
{
    make();
    account->hold = true;
    ConnectGoogleView screen(*model, [this] { return configured; });
    using Action = ConnectGoogleContent::Action;
    EXPECT_EQ(screen.state().action, Action::ready);
    EXPECT_FALSE(screen.signInButton()->isHidden());
    EXPECT_EQ(screen.signInButton()->title(), "Sign in with Google");

    screen.signInButton()->click();
    screen.signInButton()->click(); // the model ignores the second
    drainEvents();
    EXPECT_EQ(account->signIns, 1);
    EXPECT_EQ(screen.state().action, Action::signingIn);
    EXPECT_TRUE(screen.signInButton()->isHidden());
    EXPECT_FALSE(screen.cancelButton()->isHidden());
    EXPECT_FALSE(screen.spinner()->isHidden());

    screen.cancelButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !model->isGoogleSigningIn(); }));
    EXPECT_EQ(screen.state().action, Action::ready);
    EXPECT_FALSE(screen.state().error);
    EXPECT_TRUE(screen.errorLabel()->isHidden());

    // A failed sign-in shows its message under the button; the next click clears it.
    account->hold = false;
    account->nextError = std::make_exception_ptr(AuthError::notConfigured(QStringLiteral("The browser gave up.")));
    screen.signInButton()->click();
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(screen.state().action, Action::ready);
    EXPECT_FALSE(screen.errorLabel()->isHidden());
    EXPECT_EQ(screen.errorLabel()->text(), *model->errorMessage());
}

TEST_F(MenuContentViewTest, ConnectScreenWithoutAClientIDOffersNoButton)
{
    make();
    configured = false;
    account->nextError = std::make_exception_ptr(AuthError::notConfigured(QStringLiteral("No client.")));
    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
    ConnectGoogleView screen(*model, [this] { return configured; });
    EXPECT_EQ(screen.state().action, ConnectGoogleContent::Action::notConfigured);
    EXPECT_FALSE(screen.warningLabel()->isHidden());
    EXPECT_EQ(screen.warningLabel()->text(), "Google sign-in isn't set up in this build.");
    // It says where a client id of one's own goes: the key in the settings file the app reads.
    EXPECT_FALSE(screen.setupLabel()->isHidden());
    EXPECT_TRUE(screen.setupLabel()->text().contains(QStringLiteral("oauth.google.clientID")));
    EXPECT_TRUE(screen.setupLabel()->text().contains(UserDefaults::sharedFilePath())) << screen.setupLabel()->text().toStdString();
    EXPECT_FALSE(screen.errorLabel()->isHidden());
    EXPECT_TRUE(screen.signInButton()->isHidden());
    EXPECT_TRUE(screen.cancelButton()->isHidden());

    // Once a client id is there, the button stands alone.
    screen.setState({ConnectGoogleContent::Action::ready, std::nullopt});
    EXPECT_TRUE(screen.warningLabel()->isHidden());
    EXPECT_TRUE(screen.setupLabel()->isHidden());
}

} // namespace
