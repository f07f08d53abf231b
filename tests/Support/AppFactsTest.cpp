#include "Support/AppInfo.h"
#include "Support/AppLanguage.h"
#include "Support/DayKey.h"
#include "Support/UserDefaults.h"

#include "testkit/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <memory>

namespace {
// Restores the built-in build facts after each test.
struct AppInfoFixture : ::testing::Test {
    ~AppInfoFixture() override { AppInfo::overrideInfoForTesting(std::nullopt); }
};
} // namespace

TEST_F(AppInfoFixture, BuildFactsComeFromTheBuildInfoResource)
{
    EXPECT_EQ(AppInfo::bundleIdentifier(), QStringLiteral("com.tarvel.quorvanta"));
    EXPECT_FALSE(AppInfo::version().isEmpty());
    EXPECT_NE(AppInfo::version(), "dev");
}

TEST_F(AppInfoFixture, MissingOrBlankValuesFallBack)
{
    AppInfo::overrideInfoForTesting(QVariantMap{{"QVAIProxyURL", "  \n"}, {"QVGoogleClientID", "  id-1 \t"}, {"CFBundleVersion", 12}});
    EXPECT_EQ(AppInfo::version(), "dev");
    EXPECT_EQ(AppInfo::build(), "0"); // not a string
    EXPECT_FALSE(AppInfo::infoValue("QVAIProxyURL").has_value());
    EXPECT_EQ(AppInfo::infoValue("QVGoogleClientID"), QStringLiteral("id-1"));
    EXPECT_FALSE(AppInfo::infoValue("Nope").has_value());
}

TEST_F(AppInfoFixture, SupportFolderIsCreatedOwnerOnlyAndNamedAfterTheIdentifier)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString path = AppInfo::supportDirectory();
    EXPECT_EQ(path, QDir(data).filePath("com.tarvel.quorvanta"));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, QFileDevice::Permissions(0x0700));

    AppInfo::overrideInfoForTesting(QVariantMap{});
    EXPECT_EQ(AppInfo::supportDirectory(), QDir(data).filePath("com.tarvel.quorvanta"));
    EXPECT_FALSE(AppInfo::settingsFilePath().has_value());
    EXPECT_EQ(AppLanguage::current(), AppLanguage::system); // no identifier: always the system language
}

TEST_F(AppInfoFixture, MissingParentsOfTheSupportFolderAreOwnerOnly)
{
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath("fresh/share");
    QuorvantaTest::ScopedEnv env("XDG_DATA_HOME", QFile::encodeName(data));
    const QString path = AppInfo::supportDirectory();
    EXPECT_EQ(path, QDir(data).filePath("com.tarvel.quorvanta"));
    for (const QString &folder : {QDir(root.path()).filePath("fresh"), data, path})
        EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777, QFileDevice::Permissions(0x0700)) << folder.toStdString();
}

TEST_F(AppInfoFixture, StoredLanguageListsReadAsTheirCase)
{
    const QString path = *AppInfo::settingsFilePath();
    struct Case {
        QVariant stored;
        AppLanguage::Value expected;
    };
    const Case cases[] = {
        {QStringList{"en-GB"}, AppLanguage::english},
        {QStringList{"ko-KR", "en"}, AppLanguage::korean},
        {QStringList{"ja"}, AppLanguage::system},
        {QStringList{}, AppLanguage::system},
        {QVariant(), AppLanguage::system},
        {QVariant(7), AppLanguage::system},
    };
    for (const auto &c : cases) {
        {
            QSettings settings(path, QSettings::IniFormat);
            if (c.stored.isValid())
                settings.setValue(AppLanguage::storageKey, c.stored);
            else
                settings.remove(AppLanguage::storageKey);
        }
        EXPECT_EQ(AppLanguage::current(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST_F(AppInfoFixture, SetTakesEffectNowButAtLaunchStaysFixed)
{
    AppLanguage::set(AppLanguage::english);
    const auto launch = AppLanguage::atLaunch();
    AppLanguage::set(AppLanguage::korean);
    EXPECT_EQ(AppLanguage::current(), AppLanguage::korean);
    EXPECT_EQ(AppLanguage::atLaunch(), launch);
    AppLanguage::set(AppLanguage::system);
    EXPECT_EQ(AppLanguage::current(), AppLanguage::system);
    EXPECT_FALSE(QSettings(*AppInfo::settingsFilePath(), QSettings::IniFormat).contains(AppLanguage::storageKey));
}

TEST(AppLanguageRelaunch, PassesThePathAsAnArgumentNeverInsideTheScript)
{
    const QString hostile = QStringLiteral("/tmp/x\"; rm -rf ~; echo \"/quorvanta");
    const QStringList command = AppLanguage::relaunchCommand(hostile, 4321);
    ASSERT_EQ(command.size(), 5);
    EXPECT_EQ(command[0], "/bin/sh");
    EXPECT_EQ(command[1], "-c");
    EXPECT_FALSE(command[2].contains(hostile));
    EXPECT_FALSE(command[2].contains(QStringLiteral("4321")));
    EXPECT_EQ(command[3], hostile);
    EXPECT_EQ(command[4], "4321");
}

namespace {
// A stand-in for the app the restart starts: it leaves a mark beside itself.
struct RelaunchedApp {
    QTemporaryDir dir;
    QString program() const { return dir.filePath(QStringLiteral("app; \"quoted\"")); }
    QString mark() const { return dir.filePath(QStringLiteral("started")); }
    RelaunchedApp()
    {
        QFile file(program());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
};

// Runs the restart's command for `pid` and returns its process, running.
std::unique_ptr<QProcess> startRelaunch(const RelaunchedApp &app, qint64 pid)
{
    const QStringList command = AppLanguage::relaunchCommand(app.program(), pid);
    auto process = std::make_unique<QProcess>();
    process->start(command.first(), command.mid(1));
    EXPECT_TRUE(process->waitForStarted(30000));
    return process;
}
} // namespace

// On a busy machine the old instance may take long to quit: the new one
// starts only once it has gone, whatever that takes.
TEST(AppLanguageRelaunch, TheNewInstanceStartsOnlyOnceTheOldOneHasEnded)
{
    RelaunchedApp app;
    QProcess old;
    old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(old.waitForStarted(30000));
    auto relaunch = startRelaunch(app, old.processId());
    // Longer than the fixed wait a restart used to make.
    EXPECT_FALSE(relaunch->waitForFinished(1500));
    EXPECT_FALSE(QFile::exists(app.mark()));
    old.kill();
    ASSERT_TRUE(old.waitForFinished(30000));
    ASSERT_TRUE(relaunch->waitForFinished(60000));
    EXPECT_TRUE(QFile::exists(app.mark()));
}

// An old instance that has ended but whose parent has not collected it yet
// (a zombie) counts as gone; so does a process that is not there at all.
TEST(AppLanguageRelaunch, AnEndedOldInstanceIsGoneEvenBeforeItsParentCollectsIt)
{
    const pid_t zombie = ::fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0)
        ::_exit(0);
    {
        RelaunchedApp app;
        auto relaunch = startRelaunch(app, zombie);
        EXPECT_TRUE(relaunch->waitForFinished(60000));
        EXPECT_TRUE(QFile::exists(app.mark()));
    }
    ::waitpid(zombie, nullptr, 0);
    RelaunchedApp app;
    auto relaunch = startRelaunch(app, zombie); // collected: no such process now
    EXPECT_TRUE(relaunch->waitForFinished(60000));
    EXPECT_TRUE(QFile::exists(app.mark()));
}

// The language chosen a moment ago may not be saved yet when the user
// presses Restart Now: it is on disk before the new instance starts, and the
// old one quits last.
TEST(AppLanguageRelaunch, TheChoiceIsOnDiskBeforeTheNewInstanceStarts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.conf"));
    UserDefaults defaults(path);
    defaults.set(AppLanguage::storageKey, QStringList{QStringLiteral("ko")});
    const auto onDisk = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("AppleLanguages=ko");
    };
    ASSERT_FALSE(onDisk()); // written by the event loop, later

    QStringList order;
    AppLanguage::RelaunchSteps steps;
    steps.saveSettings = [&] { defaults.sync(); order << QStringLiteral("save"); };
    steps.start = [&](const QString &program, const QStringList &arguments) {
        order << QStringLiteral("start");
        EXPECT_TRUE(onDisk());
        EXPECT_EQ(program, "/bin/sh");
        EXPECT_EQ(arguments.mid(2), (QStringList{QStringLiteral("/opt/quorvanta"), QStringLiteral("777")}));
    };
    steps.quit = [&] { order << QStringLiteral("quit"); };
    AppLanguage::relaunch(steps, QStringLiteral("/opt/quorvanta"), 777);
    EXPECT_EQ(order, (QStringList{QStringLiteral("save"), QStringLiteral("start"), QStringLiteral("quit")}));
}

TEST(AppLanguageTranslation, TimesShowHoursAndMinutesOnEverySystemLocale)
{
    // The C and POSIX locales write a short time with its seconds
    // ("11:05:06"); the interface's locale never does.
    struct Case {
        const char *name;
        QLocale system;
        const char *time;
    };
    const Case cases[] = {
        {"C", QLocale::c(), "11:05 AM"},
        {"POSIX", QLocale(QStringLiteral("POSIX")), "11:05 AM"},
        {"en_US", QLocale(QLocale::English, QLocale::UnitedStates), "11:05 AM"},
        {"en_GB", QLocale(QLocale::English, QLocale::UnitedKingdom), "11:05"},
        {"de_DE", QLocale(QLocale::German, QLocale::Germany), "11:05"},
    };
    for (const Case &c : cases) {
        const QLocale locale = AppLanguage::interfaceLocale(QStringLiteral("en"), c.system);
        EXPECT_EQ(locale.toString(QTime(11, 5, 6), QLocale::ShortFormat), QString::fromLatin1(c.time)) << c.name;
        EXPECT_FALSE(AppLanguage::interfaceLocale(QStringLiteral("ko"), c.system).timeFormat(QLocale::ShortFormat).contains(u's'))
            << c.name;
    }
    // At launch the interface's locale becomes every date's and time's.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    AppLanguage::useInterfaceLocale(QStringLiteral("en"));
    EXPECT_FALSE(QLocale().timeFormat(QLocale::ShortFormat).contains(u's'));
    QLocale::setDefault(before);
}

TEST(AppLanguageTranslation, TheKoreanCatalogueIsBuiltIn)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    EXPECT_EQ(translator.translate("SlackError", "Slack error: %1"), QStringLiteral("Slack 오류: %1"));
}

TEST(AppLanguageTranslation, TextsNameThePanelAndThePopupInBothLanguages)
{
    // On Linux the app lives in the panel's tray and opens a popup: no text,
    // English or Korean, speaks of a menu bar or a popover.
    QFile file(QuorvantaTest::fixturePath(QStringLiteral("../../resources/translations/quorvanta_ko.ts")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(file.readAll());
    const QStringList english{QStringLiteral("menu bar"), QStringLiteral("menubar"), QStringLiteral("popover")};
    const QStringList korean{QStringLiteral("메뉴 막대"), QStringLiteral("메뉴바"), QStringLiteral("팝오버")};
    int texts = 0;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement())
            continue;
        const bool isSource = xml.name() == QLatin1String("source");
        if (!isSource && xml.name() != QLatin1String("translation"))
            continue;
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        texts += isSource ? 1 : 0;
        for (const QString &word : isSource ? english : korean)
            EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << qPrintable(text);
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_GT(texts, 100);
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    EXPECT_EQ(translator.translate("GeneralPane", "Panel"), QStringLiteral("패널"));
}

TEST(DayKeyOf, UsesTheZonesDayWithFixedWidth)
{
    const QDateTime instant(QDate(2026, 3, 1), QTime(20, 30), Qt::UTC); // 05:30 on the 2nd in Seoul
    EXPECT_EQ(DayKey::of(instant, QTimeZone("Asia/Seoul")), "2026-03-02");
    EXPECT_EQ(DayKey::of(instant, QTimeZone("America/New_York")), "2026-03-01");
    EXPECT_EQ(DayKey::of(QDateTime(QDate(1000, 1, 5), QTime(12, 0), Qt::UTC), QTimeZone("UTC")), "1000-01-05");
    EXPECT_EQ(DayKey::of(QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC), QTimeZone("UTC")).size(), 10);
}
