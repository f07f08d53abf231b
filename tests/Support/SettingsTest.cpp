#include "Support/AppInfo.h"
#include "Support/AppSettings.h"
#include "Support/MapProvider.h"
#include "Support/OAuthConfig.h"

#include "testkit/CapturingReporter.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <sys/stat.h>


using QuorvantaTest::CapturedLog;
using QuorvantaTest::TempDir;

namespace {

class Settings : public ::testing::Test {
protected:
    void TearDown() override { AppInfo::overrideInfoForTesting(std::nullopt); }

    // A fresh settings file, as on a first launch.
    std::unique_ptr<UserDefaults> freshStore(const QString &name = "settings.conf")
    {
        return std::make_unique<UserDefaults>(dir.filePath(name));
    }

    TempDir dir;
    std::unique_ptr<UserDefaults> store = freshStore();
};

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST_F(Settings, TheFileIsTheUsersAloneAndNeverWrittenThroughALink)
{
    const mode_t previous = ::umask(022);
    // A new file in a new folder: both owner-only, before and after saves.
    const QString path = dir.filePath(QStringLiteral("new/settings.conf"));
    {
        UserDefaults fresh(path);
        fresh.set(QStringLiteral("brief.note"), QStringLiteral("private words"));
        fresh.sync();
        EXPECT_EQ(modeOf(path), 0600u);
        fresh.set(QStringLiteral("brief.note"), QStringLiteral("more private words"));
    }
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("new"))), 0700u);

    // An existing file others may read is narrowed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    {
        UserDefaults reopened(path);
        EXPECT_EQ(reopened.string(QStringLiteral("brief.note")), QStringLiteral("more private words"));
        EXPECT_EQ(modeOf(path), 0600u);
    }

    // A link in the file's place is not written through.
    dir.write(QStringLiteral("elsewhere.txt"), "someone else's file\n");
    const QString linked = dir.filePath(QStringLiteral("linked.conf"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.txt")), linked));
    {
        UserDefaults store(linked);
        store.set(QStringLiteral("brief.note"), QStringLiteral("private words"));
        store.sync();
    }
    ::umask(previous);
    EXPECT_EQ(dir.read(QStringLiteral("elsewhere.txt")), QByteArray("someone else's file\n"));
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(modeOf(linked), 0600u);
}

// A settings file that cannot be read is moved aside, never written over:
// the log says so, the app hears of it once, and the settings start afresh.
TEST_F(Settings, AnUnreadableFileIsMovedAsideAndTheSettingsStartAfresh)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> damage;
        const char *reason;
    };
    const Case cases[] = {
        {"garbage", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("\x00\xff\xfe not settings \x01\n[[[\n=\n", 26));
         }, "format"},
        {"a folder", [](const QString &path) {
             ASSERT_TRUE(QDir().mkpath(path));
             QFile file(QDir(path).filePath(QStringLiteral("inside")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }, "directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const QString path = folder.filePath(QStringLiteral("quorvanta.conf"));
        c.damage(path);
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        CapturedLog log;
        UserDefaults store(path);

        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("quorvanta.corrupt-*.conf")},
                                                                 QDir::AllEntries | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1) << before.join(u' ').toStdString();
        EXPECT_EQ(store.takeDamageNotice(), aside.first());
        EXPECT_EQ(store.takeDamageNotice(), std::nullopt) << "told once";
        log.flushed();
        const auto logged = log.withEvent(QStringLiteral("settings.damaged"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].fields->value(QStringLiteral("reason")), QString::fromLatin1(c.reason));
        EXPECT_EQ(logged[0].fields->value(QStringLiteral("backup")), aside.first());

        // Fresh settings that save.
        EXPECT_TRUE(store.hasStoredValue(QStringLiteral("brief.note")) == false);
        store.set(QStringLiteral("brief.note"), QStringLiteral("kept"));
        EXPECT_TRUE(store.sync());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(UserDefaults(path).string(QStringLiteral("brief.note")), QStringLiteral("kept"));
        EXPECT_EQ(modeOf(path), 0600u);
    }

    // A readable file is left as it is, and nothing is told.
    {
        UserDefaults first(dir.filePath(QStringLiteral("good.conf")));
        first.set(QStringLiteral("brief.note"), QStringLiteral("mine"));
        first.sync();
    }
    UserDefaults again(dir.filePath(QStringLiteral("good.conf")));
    EXPECT_EQ(again.string(QStringLiteral("brief.note")), QStringLiteral("mine"));
    EXPECT_EQ(again.takeDamageNotice(), std::nullopt);
}

// A save that failed once (a full disk) does not make every later save look failed.
TEST_F(Settings, ASaveSaysWhetherItReachedTheFileAfterAnEarlierFailure)
{
    QV_ON_SMALL_FILE_SYSTEM(1024 * 1024);
    UserDefaults store(dir.filePath(QStringLiteral("settings.conf")));
    store.set(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_TRUE(store.sync());
    const QString filler = QuorvantaTest::SmallFileSystem::fill(dir.path());
    store.set(QStringLiteral("b"), QString(8000, u'x'));
    EXPECT_FALSE(store.sync());
    ASSERT_TRUE(QFile::remove(filler));
    store.set(QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_TRUE(store.sync());
    UserDefaults reread(dir.filePath(QStringLiteral("settings.conf")));
    EXPECT_EQ(reread.string(QStringLiteral("c")), QStringLiteral("3"));
    EXPECT_EQ(reread.string(QStringLiteral("b"))->size(), 8000);
}

TEST_F(Settings, AnExistingSupportFolderOthersMayEnterIsNarrowed)
{
    const QString support = AppInfo::supportDirectory();
    ASSERT_EQ(::chmod(QFile::encodeName(support).constData(), 0755), 0);
    EXPECT_EQ(AppInfo::supportDirectory(), support);
    EXPECT_EQ(modeOf(support), 0700u);
}

TEST_F(Settings, RegisteredDefaultsAnswerUnsetKeysAndAreNotStored)
{
    AppSettings::registerDefaults(*store);
    EXPECT_EQ(store->integer(AppSettings::Key::alertLeadMinutes), 2);
    EXPECT_EQ(store->integer(AppSettings::Key::briefMinutesAfterMidnight), 420);
    EXPECT_EQ(store->integer(AppSettings::Key::prepSlackSearchDays), 30);
    EXPECT_TRUE(store->boolean(AppSettings::Key::calendarSkipDeclined));
    EXPECT_EQ(AppSettings::soundName(*store), QStringLiteral("Glass"));
    EXPECT_EQ(AppSettings::defaults().size(), 15);
    EXPECT_FALSE(store->hasStoredValue(AppSettings::Key::alertLeadMinutes));

    store->set(AppSettings::Key::alertLeadMinutes, 5);
    EXPECT_EQ(store->integer(AppSettings::Key::alertLeadMinutes), 5);
    store->remove(AppSettings::Key::alertLeadMinutes);
    EXPECT_EQ(store->integer(AppSettings::Key::alertLeadMinutes), 2);
}

TEST_F(Settings, ModelMigrationRunsOncePerSettingsFile)
{
    store->set(AppSettings::Key::kavriModel, "kavri-pro4");
    AppSettings::registerDefaults(*store);
    EXPECT_EQ(AppSettings::kavriModel(*store), QStringLiteral("kavri-mini4"));
    EXPECT_TRUE(store->boolean(AppSettings::Key::migrationKavriModelV4));

    store->set(AppSettings::Key::kavriModel, "kavri-pro4");
    store->sync();
    // The next launch reads the same file afresh.
    auto relaunched = freshStore();
    AppSettings::registerDefaults(*relaunched);
    EXPECT_EQ(AppSettings::kavriModel(*relaunched), QStringLiteral("kavri-pro4"));
}

TEST_F(Settings, TextReadersTrimAndFallBack)
{
    AppSettings::registerDefaults(*store);
    const struct {
        QVariant stored;
        QString model;
        QString sound;
    } cases[] = {
        {QStringLiteral("  kavri-pro4 \n"), "kavri-pro4", "kavri-pro4"},
        {QString(), "kavri-mini4", "Glass"},
        {QStringLiteral(" \t"), "kavri-mini4", "Glass"},
        {QStringLiteral("gpt-x"), "gpt-x", "gpt-x"},
    };
    for (const auto &c : cases) {
        store->set(AppSettings::Key::kavriModel, c.stored);
        store->set(AppSettings::Key::alertSoundName, c.stored);
        EXPECT_EQ(AppSettings::kavriModel(*store), c.model);
        EXPECT_EQ(AppSettings::soundName(*store), c.sound);
    }
    EXPECT_EQ(AppSettings::kavriModels().size(), 2);
    EXPECT_EQ(AppSettings::kavriModels()[1], (AppSettings::Model{"kavri-pro4", "Kavri Pro 4"}));
}

TEST_F(Settings, ValuesOfTheWrongTypeReadAsDefaultsAndAreReportedOnce)
{
    AppSettings::registerDefaults(*store);
    // Hand-edited values, as they come back from the file.
    dir.write("edited.conf", "[General]\nalert.leadMinutes=soon\nbrief.enabled=maybe\nalert.soundRepeats=4\n"
                             "brief.notify=false\nalert.soundName=\"a, b\"\nkavri.model=x, y\nmigration.kavriModel.v4=true\n");
    UserDefaults edited(dir.filePath("edited.conf"));
    AppSettings::registerDefaults(edited);
    CapturedLog log;
    EXPECT_EQ(edited.integer(AppSettings::Key::alertLeadMinutes), 2);
    EXPECT_EQ(edited.integer(AppSettings::Key::alertLeadMinutes), 2);
    EXPECT_TRUE(edited.boolean(AppSettings::Key::briefEnabled));
    EXPECT_EQ(edited.integer(AppSettings::Key::alertSoundRepeats), 4);
    EXPECT_FALSE(edited.boolean(AppSettings::Key::briefNotify));
    EXPECT_EQ(AppSettings::soundName(edited), QStringLiteral("a, b"));
    EXPECT_EQ(AppSettings::kavriModel(edited), QStringLiteral("kavri-mini4")); // a list, not a text

    int reported = 0;
    for (const auto &e : log.flushed())
        if (e.event == "settings.invalid_value") {
            ++reported;
            EXPECT_EQ(e.level, Log::Level::warning);
        }
    EXPECT_EQ(reported, 3); // alert.leadMinutes once, brief.enabled, kavri.model
}

TEST_F(Settings, ChangesAreSignalled)
{
    QStringList changed;
    QObject::connect(store.get(), &UserDefaults::changed, [&changed](const QString &key) { changed << key; });
    store->set("alert.leadMinutes", 10);
    store->remove("alert.leadMinutes");
    EXPECT_EQ(changed, (QStringList{"alert.leadMinutes", "alert.leadMinutes"}));
}

TEST_F(Settings, ServiceAddressesFollowTheConfigurationRules)
{
    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {"  https://relay.example.com/slack/ \n", "https://relay.example.com/slack"},
        {"https://relay.example.com//", "https://relay.example.com/"},
        {"http://relay.example.com", std::nullopt},
        {"http://localhost:8787/", "http://localhost:8787"},
        {"http://127.0.0.1:9000/v1", "http://127.0.0.1:9000/v1"},
        {"ftp://localhost/x", std::nullopt},
        {"file://localhost/etc/passwd", std::nullopt},
        {"not a url", std::nullopt},
        {"https://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto url = OAuthConfig::acceptedURL(c.text);
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.expected) << c.text.toStdString();
    }
}

TEST_F(Settings, OverridesWinOverTheBuildConfiguration)
{
    AppInfo::overrideInfoForTesting(QVariantMap{{"QVGoogleClientID", " built-id "},
                                                {"QVSlackAuthURL", "https://built.example/slack"},
                                                {"QVAIProxyURL", "http://ai.example"}});
    EXPECT_EQ(OAuthConfig::googleClientID(*store), QStringLiteral("built-id"));
    EXPECT_EQ(OAuthConfig::slackAuthURL(*store), QUrl("https://built.example/slack"));
    EXPECT_FALSE(OAuthConfig::aiProxyURL(*store)); // plain http to another machine

    store->set(OAuthConfig::googleClientIDKey, "  user-id ");
    store->set(OAuthConfig::slackAuthURLKey, "   ");
    store->set(OAuthConfig::aiProxyURLKey, "http://localhost:8080/");
    EXPECT_EQ(OAuthConfig::googleClientID(*store), QStringLiteral("user-id"));
    EXPECT_EQ(OAuthConfig::slackAuthURL(*store), QUrl("https://built.example/slack"));
    EXPECT_EQ(OAuthConfig::aiProxyURL(*store), QUrl("http://localhost:8080"));
    EXPECT_TRUE(OAuthConfig::isSlackOAuthConfigured(*store));

    store->set(OAuthConfig::slackAuthURLKey, "relay without scheme");
    EXPECT_FALSE(OAuthConfig::isSlackOAuthConfigured(*store));

    AppInfo::overrideInfoForTesting(QVariantMap{});
    store->clear();
    EXPECT_FALSE(OAuthConfig::googleClientID(*store));
    EXPECT_FALSE(OAuthConfig::slackAuthURL(*store));
    EXPECT_FALSE(OAuthConfig::aiProxyURL(*store));
}

TEST(MapProviders, KoreanPlacesOpenInNaverMap)
{
    const struct {
        QString place;
        MapProvider::Value expected;
    } cases[] = {
        {QStringLiteral("\uAC15\uB0A8\uC5ED 2\uBC88 \uCD9C\uAD6C"), MapProvider::naverMap},
        {QStringLiteral("Room 4, \uD7A3"), MapProvider::naverMap},
        {QStringLiteral("GANGNAM Finance Center"), MapProvider::naverMap},
        {QStringLiteral("1 Teheran-ro"), MapProvider::naverMap},
        {QStringLiteral("Jung-gu office"), MapProvider::naverMap},
        {QStringLiteral("Jung gu office"), MapProvider::googleMaps},
        {QStringLiteral("Teheran ro"), MapProvider::googleMaps},
        {QStringLiteral("\u3131\u314F jamo only"), MapProvider::googleMaps},
        {QStringLiteral("1 Market St, San Francisco"), MapProvider::googleMaps},
        {QString(), MapProvider::googleMaps},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapProvider::forPlace(c.place), c.expected) << c.place.toStdString();
    EXPECT_EQ(MapProvider::koreanPlaceNames().size(), 19);
    EXPECT_EQ(MapProvider::label(MapProvider::naverMap), QStringLiteral("Naver Map"));
    EXPECT_EQ(MapProvider::label(MapProvider::googleMaps), QStringLiteral("Google Maps"));
}
