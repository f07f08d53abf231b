#include "Support/AppInfo.h"
#include "Support/AppLanguage.h"
#include "Support/DayKey.h"

#include "testkit/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTranslator>

#include <gtest/gtest.h>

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
    const QStringList command = AppLanguage::relaunchCommand(hostile);
    ASSERT_EQ(command.size(), 4);
    EXPECT_EQ(command[0], "/bin/sh");
    EXPECT_EQ(command[1], "-c");
    EXPECT_EQ(command[2], "sleep 1; exec \"$0\"");
    EXPECT_EQ(command[3], hostile);
}

TEST(AppLanguageTranslation, TheKoreanCatalogueIsBuiltIn)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    EXPECT_EQ(translator.translate("SlackError", "Slack error: %1"), QStringLiteral("Slack 오류: %1"));
}

TEST(DayKeyOf, UsesTheZonesDayWithFixedWidth)
{
    const QDateTime instant(QDate(2026, 3, 1), QTime(20, 30), Qt::UTC); // 05:30 on the 2nd in Seoul
    EXPECT_EQ(DayKey::of(instant, QTimeZone("Asia/Seoul")), "2026-03-02");
    EXPECT_EQ(DayKey::of(instant, QTimeZone("America/New_York")), "2026-03-01");
    EXPECT_EQ(DayKey::of(QDateTime(QDate(1000, 1, 5), QTime(12, 0), Qt::UTC), QTimeZone("UTC")), "1000-01-05");
    EXPECT_EQ(DayKey::of(QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC), QTimeZone("UTC")).size(), 10);
}
