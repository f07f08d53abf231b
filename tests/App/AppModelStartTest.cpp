#include "AppModelFixture.h"

#include "App/AppActions.h"
#include "Support/KeychainError.h"
#include "Support/StoredJSON.h"

#include <QDir>
#include <QFile>

using namespace AppTest;

namespace {

class Start : public AppModelTest {
protected:
    void startSignedIn()
    {
        account->signedIn = true;
        account->address = me;
        make().start();
        ASSERT_TRUE(spinUntil([&] { return model->lastRefresh().has_value() || model->errorMessage().has_value(); }));
        settle();
    }
};

TEST_F(Start, WiresTimersSystemEventsAndAlertHooks)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    ai->client = true;
    // Search documents older than 366 days go at start; one exactly that old stays.
    const QDateTime cutoff = kst(3, 2, 10).addSecs(-31622400);
    const auto doc = [](const QString &id, const QDateTime &at) {
        return SearchIndex::Doc{"m:" + id, SearchIndex::Kind::meeting, id, id, {}, {}, at};
    };
    ASSERT_EQ(await(searchIndex->upsert({doc("edge", cutoff), doc("old", cutoff.addSecs(-1))})), 2);
    startSignedIn();
    auto &model = *this->model;

    // The refresh repeats; the tick wakes on the model's clock when something is due.
    ASSERT_EQ(timers->timers.size(), 1u);
    EXPECT_EQ(timers->timers[0].interval, std::chrono::seconds(300));
    EXPECT_EQ(timers->timers[0].tolerance, std::chrono::milliseconds(2000));
    EXPECT_TRUE(model.tickWakeAt().isValid());
    EXPECT_EQ(alerts->setUpCalls, 1);
    EXPECT_TRUE(alerts->hooksSetAtSetUp);
    const auto kept = await(searchIndex->noteDates({"edge", "old"}));
    EXPECT_EQ(kept.keys(), QStringList{"edge"});
    EXPECT_EQ(loginItem->applied, 0); // never in a test run
    EXPECT_TRUE(model.hasKavriKey());
    EXPECT_EQ(model.googleEmail(), me);
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(me));
    EXPECT_EQ(ai->signedIn, (std::vector<std::optional<QString>>{me}));
    EXPECT_EQ(reporting->users, (std::vector<std::optional<QString>>{me}));
    EXPECT_EQ(ids(model.meetings()), (std::vector<QString>{"a"}));

    // Each timer and system event starts a refresh of its own.
    int fetches = google.count(primaryEvents);
    const std::vector<std::function<void()>> triggers{
        [&] { timers->fire(std::chrono::seconds(300)); }, [&] { wake->fire(); }, [&] { dayChange->fire(); },
        [&] { clockChange->fire(); }, [&] { zoneChange->fire(); }};
    for (const auto &trigger : triggers) {
        trigger();
        settle();
        ASSERT_TRUE(spinUntil([&] { return google.count(primaryEvents) == fetches + 1 && !model.isRefreshing(); }));
        ++fetches;
    }

    const int checks = alerts->checks;
    clock->advance(std::chrono::milliseconds(clock->now().msecsTo(model.tickWakeAt())));
    EXPECT_EQ(alerts->checks, checks + 1);
}

TEST_F(Start, SecondStartOnlyReplacesTheSlackHandler)
{
    auto &model = make();
    model.start();
    model.start();
    EXPECT_EQ(slack->handlersSet, 2);
    EXPECT_EQ(timers->timers.size(), 1u);
    EXPECT_EQ(alerts->setUpCalls, 1);
    EXPECT_EQ(wake->starts, 1);
}

struct SlackCase {
    const char *name;
    bool token;
    std::optional<QString> label;
    std::optional<QByteArray> info;
    std::optional<QString> account;
    std::optional<SlackAccountInfo> expectedInfo;
};

class StartSlack : public AppModelTest, public ::testing::WithParamInterface<SlackCase> {};

TEST_P(StartSlack, RestoresTheConnectionFromTheKeyring)
{
    const auto &c = GetParam();
    if (c.token)
        keychain->put(AppModel::slackTokenKey, "xoxp-secret");
    if (c.label)
        defaults->set(AppModel::slackAccountLabelKey, *c.label);
    if (c.info)
        defaults->set(AppModel::slackAccountInfoKey, *c.info);
    auto &model = make();
    model.start();
    drainEvents();
    // Both keyring reads ran on the worker; their answers reach the model by a
    // queued call that may still be on its way.
    ASSERT_TRUE(spinUntil([&] { return keychain->reads >= 2; }));
    spinUntil([&] { return model.slackAccount() == c.account && model.slackInfo() == c.expectedInfo; },
              std::chrono::seconds(2));
    drainEvents();
    EXPECT_EQ(model.slackAccount(), c.account);
    EXPECT_EQ(model.slackInfo(), c.expectedInfo);
}

INSTANTIATE_TEST_SUITE_P(
    , StartSlack,
    ::testing::Values(
        SlackCase{"TokenWithoutLabel", true, std::nullopt, std::nullopt, QStringLiteral("Connected"), std::nullopt},
        SlackCase{"StaleLabelWithoutToken", false, QStringLiteral("Acme"), std::nullopt, std::nullopt, std::nullopt},
        SlackCase{"LabelAndInfo", true, QStringLiteral("Acme"), QByteArray(R"({"name":"Min","team":"Acme"})"),
                  QStringLiteral("Acme"), SlackAccountInfo{"Min", "Acme", std::nullopt}},
        SlackCase{"UndecodableInfo", true, QStringLiteral("Acme"), QByteArray("{\"name\":1}"), QStringLiteral("Acme"),
                  std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Start, RemovesTheLegacyKeyOnce)
{
    keychain->put(AppModel::legacyKavriKey, "sk-old");
    defaults->set(AppModel::legacyKavriBaseURL, "https://old.example");
    make().start();
    ASSERT_TRUE(spinUntil([&] { return (log.flushed(), !log.withEvent("own_key.removed").empty()); }));
    EXPECT_FALSE(keychain->contains(AppModel::legacyKavriKey));
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::legacyKavriBaseURL));
    model.reset();
    log.clear();

    make().start();
    ASSERT_TRUE(spinUntil([&] { return keychain->reads >= 4; }));
    drainEvents();
    EXPECT_TRUE((log.flushed(), log.withEvent("own_key.removed")).empty());
}

TEST_F(Start, SlackTokenRejectionAsksForReconnectOnce)
{
    keychain->put(AppModel::slackTokenKey, "xoxp-secret");
    auto &model = make();
    model.start();
    ASSERT_TRUE(spinUntil([&] { return model.slackAccount().has_value(); }));
    slack->reportTokenInvalid(QStringLiteral("token_revoked"), Log::ref(QStringLiteral("xoxp-secret")));
    slack->reportTokenInvalid(QStringLiteral("invalid_auth"), Log::ref(QStringLiteral("xoxp-secret")));
    EXPECT_TRUE(model.slackNeedsReconnect());
    const auto entries = (log.flushed(), log.withEvent("slack.token_invalid"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value("slack.code"), "token_revoked");
}

TEST_F(Start, SlackTokenRejectionWithoutSlackChangesNothing)
{
    auto &model = make();
    model.start();
    slack->reportTokenInvalid(QStringLiteral("token_revoked"));
    EXPECT_FALSE(model.slackNeedsReconnect());
    EXPECT_TRUE((log.flushed(), log.withEvent("slack.token_invalid")).empty());
}

TEST_F(Start, OffersToMoveACopyThatMustMove)
{
    location->application = true;
    location->where = AppLocating::Location::translocated;
    make().start();
    const auto entries = (log.flushed(), log.withEvent("move.offered"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value("location"), "translocated");
    EXPECT_EQ(loginItem->applied, 0);
}

TEST_F(Start, AlertOpenNoteReturnsToTodayAndOpensThePopover)
{
    int opened = 0;
    AppActions::openPopover = [&] { ++opened; };
    auto &model = make();
    model.start();
    model.showDay(3);
    alerts->openNote(QStringLiteral("primary|m1"));
    AppActions::openPopover = nullptr;
    EXPECT_EQ(model.dayOffset(), 0);
    EXPECT_EQ(model.requestedNoteID(), QStringLiteral("primary|m1"));
    EXPECT_EQ(opened, 1);
    const auto entries = (log.flushed(), log.withEvent("alarm.open_note"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value("meeting"), Log::ref("primary|m1"));
    EXPECT_EQ(alerts->prepText("primary|m1"), std::nullopt);
}

// ---- Start-up in a poor environment ----

TEST_F(Start, WithoutNetworkShowsTheStoredDayAndTheOfflineText)
{
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    makeSignedIn();
    await(model->refresh());
    model.reset();
    AppModel::waitForFileWrites();
    const QByteArray stored = dir.read("schedule.json");

    google.http().stop();
    startSignedIn();
    EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"a"}));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Offline. Showing the last known schedule."));
    EXPECT_FALSE(model->todayLoadFailed());
    AppModel::waitForFileWrites();
    EXPECT_EQ(dir.read("schedule.json"), stored);
}

TEST_F(Start, WithoutNetworkOrStoredDayReportsTodayAsFailed)
{
    google.http().stop();
    startSignedIn();
    EXPECT_TRUE(model->meetings().empty());
    EXPECT_TRUE(model->todayLoadFailed());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Offline. Showing the last known schedule."));
}

TEST_F(Start, UnreadableStoredDayIsKeptAndNeverOverwritten)
{
    dir.write("schedule.json", "stored bytes");
    StoredJSON::setFileReaderForTesting([](const QString &path) {
        if (path.endsWith("schedule.json"))
            return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::failed, {}, EACCES};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::missing, {}, 0};
        return StoredJSON::ReadOutcome{StoredJSON::ReadOutcome::Status::ok, file.readAll(), 0};
    });
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 11))});
    startSignedIn();
    StoredJSON::setFileReaderForTesting({});
    EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"a"}));
    EXPECT_EQ(log.withEvent("schedule.restore_skipped").at(0).fields->value("stored"), "false");
    AppModel::waitForFileWrites();
    EXPECT_EQ(dir.read("schedule.json"), "stored bytes");
}

TEST_F(Start, LockedKeyringLeavesAUsableSignedOutModel)
{
    // A keyring that is locked (or absent): nothing can be read, writes fail.
    auto locked = std::make_shared<MemorySecretStore>();
    locked->failWith = KeychainError::interactionNotAllowed;
    auto d = deps();
    d.keychain = Keychain(locked);
    model = std::make_unique<AppModel>(std::move(d));
    model->start();
    drainEvents();
    EXPECT_FALSE(model->isGoogleSignedIn());
    EXPECT_EQ(model->slackAccount(), std::nullopt);
    EXPECT_EQ(timers->timers.size(), 1u);
    model->showDay(1);
    EXPECT_FALSE(model->isLoadingDay());
    await(model->refresh());
    EXPECT_EQ(google.count(primaryEvents), 0);
}

// A settings file that cannot be read is moved aside untouched, the user is
// told once, and the app starts on the defaults.
TEST_F(Start, DamagedSettingsFileIsKeptAsideToldOnceAndTheDefaultsServe)
{
    const QString path = dir.filePath("damaged.conf");
    const QByteArray damaged = QByteArray("[General]\nmenubar.showNextMeeting=false\n[General\n\x01\x02=\xff\xfe\n")
                               + "calendar.skipDeclined=\"unterminated\n";
    dir.write("damaged.conf", damaged);
    defaults = std::make_unique<UserDefaults>(path);
    google.setEvents("primary", QJsonArray{event("a", kst(3, 2, 9)), answered("b", kst(3, 2, 11), "declined")});
    startSignedIn();
    EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"a"}));
    EXPECT_TRUE(model->lastRefresh().has_value());
    EXPECT_TRUE(defaults->boolean(AppSettings::Key::menubarShowNextMeeting));
    // The damaged file is kept as it was; the start-up's own writes go to a new one.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("damaged.corrupt-*.conf")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(dir.read(aside.first()), damaged);
    EXPECT_TRUE(defaults->sync());
    EXPECT_FALSE(dir.read("damaged.conf").contains("menubar.showNextMeeting=false"));
    ASSERT_EQ(alerts->notices.size(), 1u);
    EXPECT_EQ(alerts->notices[0].first, "Settings were reset");
    EXPECT_TRUE(alerts->notices[0].second.contains(aside.first())) << alerts->notices[0].second.toStdString();

    // The next start has nothing to tell.
    model.reset();
    drainEvents();
    make().start();
    EXPECT_EQ(alerts->notices.size(), 1u);

    // A line added by hand while the app runs: the file is kept aside at the
    // next save, which keeps the app's settings, and the user hears of it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("calendar.skipDeclined false\n");
    file.close();
    defaults->set(AppModel::slackAccountLabelKey, QStringLiteral("Acme"));
    EXPECT_TRUE(defaults->sync());
    ASSERT_TRUE(spinUntil([&] { return alerts->notices.size() == 2u; }));
    EXPECT_EQ(alerts->notices[1].first, "Settings file kept aside");
    const QStringList asideNow = QDir(dir.path()).entryList({QStringLiteral("damaged.corrupt-*.conf")});
    ASSERT_EQ(asideNow.size(), 2);
    EXPECT_EQ(UserDefaults(path).string(AppModel::slackAccountLabelKey), QStringLiteral("Acme"));
}

} // namespace
