#include "Alerts/SystemNotifier.h"

#include "Presentation/MeetingCount.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeNotificationServer.h"
#include "testkit/PrivateBus.h"
#include "testkit/RecordingBrowser.h"
#include "testkit/TempDir.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace SystemNotifierTestCases {

using namespace QuorvantaTest;

namespace {

const QDateTime startAt(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

Meeting meeting(const QString &id = QStringLiteral("evt1"))
{
    Meeting m;
    m.id = id;
    m.title = QStringLiteral("Roadmap <sync> & plans");
    m.start = startAt;
    m.end = startAt.addSecs(1800);
    m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    return m;
}

DailyBrief brief(const QString &summary)
{
    DailyBrief b;
    b.day = QStringLiteral("2026-03-02");
    b.stats.count = 2;
    b.summary = summary;
    return b;
}

class SystemNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
        start(QStringList{QStringLiteral("actions"), QStringLiteral("body")});
    }

    void start(QStringList capabilities, bool enabled = true, const QString &serverName = QStringLiteral("fake"))
    {
        notifier.reset();
        server = std::make_unique<FakeNotificationServer>(bus.address(), std::move(capabilities), serverName);
        ASSERT_TRUE(server->start());
        SystemNotifier::Dependencies deps;
        deps.server = std::make_shared<NotificationServer>(bus.connect(QStringLiteral("app")));
        deps.browser = browser;
        deps.clock = clock;
        deps.timeZone = [] { return QTimeZone("Asia/Seoul"); };
        deps.meetingCountLabel = &MeetingCount::label;
        deps.openPopover = [this] { ++popoverOpenings; };
        deps.enabled = enabled;
        deps.icon = icon;
        notifier = std::make_unique<SystemNotifier>(std::move(deps));
    }

    FakeNotificationServer::Notification waitForNotification(size_t count)
    {
        EXPECT_TRUE(spinUntil([&] { return server->notifications().size() >= count; }));
        const auto all = server->notifications();
        return all.empty() ? FakeNotificationServer::Notification{} : all.back();
    }

    // Lets the notifier take in the server's answer to the last Notify.
    void settle() { spinUntil([] { return false; }, std::chrono::milliseconds(100)); }

    PrivateBus bus;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(startAt.addSecs(-90));
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<SystemNotifier> notifier;
    int popoverOpenings = 0;
    // What the notifier is given for its icon; the standard choice when empty.
    std::function<NotificationIcon()> icon;
};

TEST_F(SystemNotifierTest, MeetingNotificationPutsTheSubtitleBeforeTheBodyAndOffersJoin)
{
    notifier->postNotification(meeting(), QStringLiteral("Ask about Q3"), false);
    const auto n = waitForNotification(1);
    EXPECT_EQ(n.summary, QStringLiteral("Roadmap <sync> & plans"));
    const QString when = meeting().promptTimeRangeText(QTimeZone("Asia/Seoul"));
    EXPECT_EQ(n.body, QStringLiteral("Starts in 2 min \u00B7 ") + when + QStringLiteral("\nAsk about Q3"));
    EXPECT_EQ(n.replacesID, 0u);
    ASSERT_EQ(n.actions.size(), 4);
    EXPECT_EQ(n.actions.at(0), QStringLiteral("default"));
    EXPECT_FALSE(n.actions.at(1).isEmpty()); // some servers draw the default action as a button
    EXPECT_EQ(n.actions.mid(2), (QStringList{QStringLiteral("join"), QStringLiteral("Join")}));
    EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.tarvel.quorvanta"));
    EXPECT_EQ(n.hints.value(QStringLiteral("urgency")).toInt(), 1);
}

TEST_F(SystemNotifierTest, OneJoinButtonOnEveryDesktopsServer)
{
    // The servers' own names. Two of them draw the "default" action as a
    // button beside Join, where the others take it for a click on the
    // notification: those get Join alone.
    struct Case {
        QString server;
        QStringList actions;
    };
    const QStringList clickAndJoin{QStringLiteral("default"), QStringLiteral("Join"), QStringLiteral("join"),
                                   QStringLiteral("Join")};
    const QStringList joinOnly{QStringLiteral("join"), QStringLiteral("Join")};
    const Case cases[] = {
        {QStringLiteral("Notification Daemon"), clickAndJoin}, {QStringLiteral("gnome-shell"), clickAndJoin},
        {QStringLiteral("Plasma"), clickAndJoin},           {QStringLiteral("dunst"), clickAndJoin},
        {QStringLiteral("Xfce Notify Daemon"), joinOnly},   {QStringLiteral("lxqt-notificationd"), joinOnly},
    };
    for (const Case &c : cases) {
        start(QStringList{QStringLiteral("actions"), QStringLiteral("body")}, true, c.server);
        notifier->postNotification(meeting(), std::nullopt, false);
        EXPECT_EQ(waitForNotification(1).actions, c.actions) << c.server.toStdString();
    }
    // Where Join is the only way in, it still opens the link.
    const quint32 id = server->notifications().back().id;
    settle();
    server->invokeAction(id, QStringLiteral("join"));
    ASSERT_TRUE(spinUntil([&] { return !browser->opened.isEmpty(); }));
}

TEST_F(SystemNotifierTest, AMeetingWithoutALinkThatOpensOffersNoAction)
{
    // The settings' test alert has no link: a Join there, or a click, would do nothing.
    struct Case {
        const char *name;
        std::optional<QUrl> link;
    };
    const Case cases[] = {
        {"no link", std::nullopt},
        {"not a link", QUrl(QStringLiteral("not a link"))},
        {"a link without a host", QUrl(QStringLiteral("https://"))},
    };
    for (const QString serverName : {QStringLiteral("fake"), QStringLiteral("Xfce Notify Daemon")}) {
        for (const Case &c : cases) {
            start(QStringList{QStringLiteral("actions"), QStringLiteral("body")}, true, serverName);
            Meeting m = meeting();
            m.joinURL = c.link;
            notifier->postNotification(m, std::nullopt, false);
            EXPECT_EQ(waitForNotification(1).actions, QStringList()) << c.name << " on " << serverName.toStdString();
        }
    }
}

TEST_F(SystemNotifierTest, SubtitleFollowsTheTimeOfPosting)
{
    struct Case {
        qint64 secondsBefore;
        QString lead;
    };
    const Case cases[] = {{29, QStringLiteral("Starting now")}, {31, QStringLiteral("Starts in 1 min")},
                          {90, QStringLiteral("Starts in 2 min")}};
    size_t posted = 0;
    for (const Case &c : cases) {
        clock->set(startAt.addSecs(-c.secondsBefore));
        notifier->postNotification(meeting(QStringLiteral("m") + QString::number(c.secondsBefore)), std::nullopt, false);
        const auto n = waitForNotification(++posted);
        EXPECT_TRUE(n.body.startsWith(c.lead + QStringLiteral(" \u00B7 "))) << n.body.toStdString();
        EXPECT_FALSE(n.body.contains(QLatin1Char('\n'))) << "no prep text, no body line";
    }
}

TEST_F(SystemNotifierTest, ActiveNotificationReplacesThePassiveOneOfTheSameMeeting)
{
    notifier->postNotification(meeting(), std::nullopt, true);
    const auto passive = waitForNotification(1);
    EXPECT_EQ(passive.hints.value(QStringLiteral("urgency")).toInt(), 0);
    settle();
    notifier->postNotification(meeting(), std::nullopt, false);
    const auto active = waitForNotification(2);
    EXPECT_EQ(active.replacesID, passive.id);
    EXPECT_EQ(active.hints.value(QStringLiteral("urgency")).toInt(), 1);

    // Another meeting gets a notification of its own.
    notifier->postNotification(meeting(QStringLiteral("evt2")), std::nullopt, false);
    EXPECT_EQ(waitForNotification(3).replacesID, 0u);
}

TEST_F(SystemNotifierTest, SecondBriefOfADayReplacesTheFirst)
{
    notifier->postBriefNotification(brief(QStringLiteral("First")));
    const auto first = waitForNotification(1);
    EXPECT_EQ(first.summary, QStringLiteral("Your day: 2 meetings"));
    EXPECT_EQ(first.body, QStringLiteral("First"));
    EXPECT_EQ(first.actions.value(0), QStringLiteral("default"));
    EXPECT_FALSE(first.actions.value(1).isEmpty());
    settle();
    notifier->postBriefNotification(brief(QStringLiteral("Second")));
    const auto second = waitForNotification(2);
    EXPECT_EQ(second.replacesID, first.id);
    EXPECT_EQ(second.body, QStringLiteral("Second"));
}

TEST_F(SystemNotifierTest, ClicksAreRoutedByWhatTheNotificationCarries)
{
    notifier->postBriefNotification(brief(QStringLiteral("Summary")));
    const quint32 briefID = waitForNotification(1).id;
    notifier->postNotification(meeting(), std::nullopt, false);
    const quint32 meetingID = waitForNotification(2).id;
    Meeting noLink = meeting(QStringLiteral("nolink"));
    noLink.joinURL.reset();
    notifier->postNotification(noLink, std::nullopt, false);
    const quint32 noLinkID = waitForNotification(3).id;
    settle();

    // The brief opens the popup whatever was chosen.
    server->invokeAction(briefID, QStringLiteral("default"));
    ASSERT_TRUE(spinUntil([&] { return popoverOpenings == 1; }));
    EXPECT_TRUE(browser->opened.isEmpty());

    // Join and a click on the notification open the link.
    server->invokeAction(meetingID, QStringLiteral("join"));
    ASSERT_TRUE(spinUntil([&] { return browser->opened.size() == 1; }));
    server->invokeAction(meetingID, QStringLiteral("default"));
    ASSERT_TRUE(spinUntil([&] { return browser->opened.size() == 2; }));
    EXPECT_EQ(browser->opened.at(0), *meeting().joinURL);

    // Nothing for a meeting without link, an unknown action, another program's
    // notification, or a notification already closed.
    server->invokeAction(noLinkID, QStringLiteral("join"));
    server->invokeAction(meetingID, QStringLiteral("other"));
    server->invokeAction(9999, QStringLiteral("default"));
    server->closeNotification(meetingID);
    settle();
    server->invokeAction(meetingID, QStringLiteral("join"));
    settle();
    EXPECT_EQ(browser->opened.size(), 2);
    EXPECT_EQ(popoverOpenings, 1);
}

// Where no panel can show, the alert's notification stands in for it, with
// the panel's buttons: what each offers, and what each runs.
TEST_F(SystemNotifierTest, AnAlertStandingInForItsPanelOffersThePanelsActions)
{
    struct Case {
        const char *name;
        bool link;
        std::optional<QString> prep;
        bool remind;
        QStringList actions;
    };
    const QString join = QStringLiteral("join");
    const QString remind = QStringLiteral("remind");
    const QString note = QStringLiteral("open-note");
    const Case cases[] = {
        {"everything", true, QStringLiteral("Ask about Q3"), true,
         {QStringLiteral("default"), QStringLiteral("Join"), join, QStringLiteral("Join"), remind,
          QStringLiteral("Remind at start"), note, QStringLiteral("Open note")}},
        // "Open note" needs a prep text, as on the panel.
        {"no prep text", true, std::nullopt, true,
         {QStringLiteral("default"), QStringLiteral("Join"), join, QStringLiteral("Join"), remind,
          QStringLiteral("Remind at start")}},
        // No Join without a link; no reminding close to the start.
        {"no link, close to the start", false, QStringLiteral("Ask"), false, {note, QStringLiteral("Open note")}},
        {"nothing but dismissing", false, std::nullopt, false, {}},
    };
    for (const Case &c : cases) {
        start(QStringList{QStringLiteral("actions"), QStringLiteral("body")});
        Meeting m = meeting();
        if (!c.link)
            m.joinURL.reset();
        MeetingNotifying::AlertActions actions;
        actions.join = [] {};
        if (c.remind)
            actions.remind = [] {};
        actions.openNote = [] {};
        actions.dismiss = [] {};
        notifier->postAlert(m, c.prep, actions);
        const auto n = waitForNotification(1);
        EXPECT_EQ(n.actions, c.actions) << c.name;
        EXPECT_EQ(n.hints.value(QStringLiteral("urgency")).toInt(), 1) << c.name;
    }

    // A server that draws no actions gets none; the alert is still posted.
    start(QStringList{QStringLiteral("body")});
    notifier->postAlert(meeting(), QStringLiteral("Ask"), {[] {}, [] {}, [] {}, [] {}});
    EXPECT_TRUE(waitForNotification(1).actions.isEmpty());
}

TEST_F(SystemNotifierTest, AStandInAlertsButtonsRunThePanelsActions)
{
    QStringList ran;
    const auto record = [&ran](const char *name) { return [&ran, name] { ran << QString::fromLatin1(name); }; };
    const auto post = [&](const QString &id) {
        const size_t before = server->notifications().size();
        notifier->postAlert(meeting(id), QStringLiteral("Ask"),
                            {record("join"), record("remind"), record("note"), record("dismiss")});
        const quint32 posted = waitForNotification(before + 1).id;
        settle();
        return posted;
    };
    struct Case {
        QString key;
        QStringList ran;
    };
    const Case cases[] = {
        {QStringLiteral("join"), {QStringLiteral("join")}},
        {QStringLiteral("default"), {QStringLiteral("join")}},
        {QStringLiteral("remind"), {QStringLiteral("remind")}},
        {QStringLiteral("open-note"), {QStringLiteral("note")}},
        {QStringLiteral("other"), {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        ran.clear();
        const quint32 id = post(QStringLiteral("m") + QString::number(++n));
        server->invokeAction(id, c.key);
        settle();
        EXPECT_EQ(ran, c.ran) << c.key.toStdString();
    }
    // The panel's own routines open the link: the notifier does not as well.
    EXPECT_TRUE(browser->opened.isEmpty());

    // Closed by the user, it is dismissed (the alarm stops); when it expires, not.
    ran.clear();
    const quint32 dismissed = post(QStringLiteral("d"));
    server->closeNotification(dismissed, 2);
    ASSERT_TRUE(spinUntil([&] { return ran == QStringList{QStringLiteral("dismiss")}; })) << ran.join(u',').toStdString();
    ran.clear();
    const quint32 expired = post(QStringLiteral("e"));
    server->closeNotification(expired, 1);
    settle();
    server->invokeAction(expired, QStringLiteral("join"));
    settle();
    EXPECT_TRUE(ran.isEmpty()) << ran.join(u',').toStdString();
}

TEST_F(SystemNotifierTest, InvalidJoinLinkIsIgnored)
{
    Meeting m = meeting();
    m.joinURL = QUrl(QStringLiteral("not a link"));
    notifier->postNotification(m, std::nullopt, false);
    const quint32 id = waitForNotification(1).id;
    settle();
    server->invokeAction(id, QStringLiteral("join"));
    settle();
    EXPECT_TRUE(browser->opened.isEmpty());
}

TEST_F(SystemNotifierTest, FollowsTheServersCapabilities)
{
    // No actions: none are sent. Markup: texts are escaped, the summary is not.
    start(QStringList{QStringLiteral("body"), QStringLiteral("body-markup")});
    notifier->postNotification(meeting(), QStringLiteral("a < b & c"), false);
    const auto n = waitForNotification(1);
    EXPECT_TRUE(n.actions.isEmpty());
    EXPECT_TRUE(n.body.endsWith(QStringLiteral("\na &lt; b &amp; c"))) << n.body.toStdString();
    EXPECT_EQ(n.summary, QStringLiteral("Roadmap <sync> & plans"));

    // Asked once, then kept.
    notifier->postNotification(meeting(QStringLiteral("evt2")), std::nullopt, false);
    waitForNotification(2);
    EXPECT_EQ(server->capabilityQueries(), 1);
}

// The account the notifications are about has gone: every one posted is
// taken back, also one still on its way when the account went, and nothing
// of it is posted afterwards.
TEST_F(SystemNotifierTest, WithdrawingTakesBackEveryNotificationAlsoOneOnItsWay)
{
    notifier->postNotification(meeting(), QStringLiteral("Ask about Q3"), false);
    notifier->postBriefNotification(brief(QStringLiteral("Three meetings")));
    waitForNotification(2);
    settle();
    const auto shown = server->showing();
    ASSERT_EQ(shown.size(), 2u);

    // One more leaves, and is withdrawn before the server has answered.
    notifier->postNotification(meeting(QStringLiteral("evt2")), std::nullopt, true);
    notifier->withdrawAll();
    ASSERT_TRUE(spinUntil([&] { return server->showing().empty(); })) << server->showing().size();
    settle();
    EXPECT_TRUE(server->showing().empty());

    // A later one of the next account is its own and stays.
    notifier->postNotification(meeting(QStringLiteral("evt3")), std::nullopt, false);
    ASSERT_TRUE(spinUntil([&] { return server->showing().size() == 1; }));
    EXPECT_EQ(server->notifications().back().replacesID, 0u);
}

// The notification carries an icon the server can show: the app's icon by
// name where the icon theme has it (as the package installs it), else the
// app's own picture in the "image-data" hint (a bundle's or a build's icon
// is in no folder the server searches, and a name it cannot find draws as a
// broken image); never a name that is not installed.
TEST_F(SystemNotifierTest, TheIconIsOneTheServerCanShow)
{
    const QString entry = QStringLiteral("com.tarvel.quorvanta");
    QImage picture(NotificationIcon::imageSide, NotificationIcon::imageSide, QImage::Format_ARGB32);
    picture.fill(QColor(20, 90, 200, 255));
    picture.setPixelColor(3, 5, QColor(250, 10, 30, 128));
    struct Case {
        const char *name;
        QStringList files; // laid in the first data folder
        bool hasPicture;
        QString appIcon;
        bool sendsPicture;
    };
    const Case cases[] = {
        {"the package's icon at a size", {QStringLiteral("icons/hicolor/48x48/apps/com.tarvel.quorvanta.png")}, true, entry, false},
        {"the package's scalable icon", {QStringLiteral("icons/hicolor/scalable/apps/com.tarvel.quorvanta.svg")}, true, entry, false},
        {"an icon in pixmaps", {QStringLiteral("pixmaps/com.tarvel.quorvanta.png")}, true, entry, false},
        {"run from a build or a bundle", {}, true, QString(), true},
        {"another app's icon only", {QStringLiteral("icons/hicolor/48x48/apps/org.other.app.png")}, true, QString(), true},
        {"an icon theme other than hicolor", {QStringLiteral("icons/Adwaita/48x48/apps/com.tarvel.quorvanta.png")}, true, QString(), true},
        {"a folder of the icon's name", {QStringLiteral("icons/hicolor/48x48/apps/com.tarvel.quorvanta.png/x")}, true, QString(), true},
        {"no icon and no picture", {}, false, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data;
        TempDir empty;
        for (const QString &file : c.files)
            data.write(file, "icon");
        // The second folder is searched too.
        const QStringList dirs{empty.path(), data.path()};
        const bool hasPicture = c.hasPicture;
        icon = [entry, dirs, hasPicture, picture] {
            return NotificationIcon::choose(entry, dirs, [hasPicture, picture] { return hasPicture ? picture : QImage(); });
        };
        start(QStringList{QStringLiteral("actions"), QStringLiteral("body")});
        notifier->postNotification(meeting(), std::nullopt, false);
        notifier->postBriefNotification(brief(QStringLiteral("x")));
        waitForNotification(2);
        for (const auto &n : server->notifications()) {
            EXPECT_EQ(n.appIcon, c.appIcon);
            if (!n.appIcon.isEmpty())
                EXPECT_TRUE(NotificationIcon::themeHas(n.appIcon, dirs));
            EXPECT_EQ(n.hints.contains(QStringLiteral("image-data")), c.sendsPicture);
            if (!c.sendsPicture)
                continue;
            EXPECT_EQ(n.imageSignature, QStringLiteral("(iiibiiay)"));
            ASSERT_FALSE(n.image.isNull());
            EXPECT_EQ(n.image.size(), picture.size());
            EXPECT_EQ(n.image.pixelColor(0, 0), QColor(20, 90, 200, 255));
            EXPECT_EQ(n.image.pixelColor(3, 5), QColor(250, 10, 30, 128));
        }
    }
}

// The picture sent is the app's icon that the executable carries, drawn at
// the side sent; an executable without it sends no picture.
TEST_F(SystemNotifierTest, ThePictureIsTheIconTheExecutableCarries)
{
    const QImage image = SystemNotifier::appImage(QStringLiteral("com.tarvel.quorvanta"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(NotificationIcon::imageSide, NotificationIcon::imageSide));
    // The icon's tile covers its middle.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255);
    EXPECT_TRUE(SystemNotifier::appImage(QStringLiteral("org.other.app")).isNull());
}

TEST_F(SystemNotifierTest, BareExecutablePostsNothing)
{
    start(QStringList{QStringLiteral("actions")}, false);
    notifier->setUp();
    notifier->postNotification(meeting(), std::nullopt, false);
    notifier->postBriefNotification(brief(QStringLiteral("x")));
    settle();
    EXPECT_TRUE(server->notifications().empty());
    EXPECT_EQ(server->capabilityQueries(), 0);
}

} // namespace

} // namespace SystemNotifierTestCases
