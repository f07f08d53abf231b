#include "Platform/CanberraSoundPlayer.h"
#include "Platform/DesktopDoNotDisturbProbe.h"
#include "Platform/DesktopDisplaySleepProbe.h"

#include "testkit/TempDir.h"

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

TEST(DesktopDoNotDisturbProbe, ReaderOrderFollowsTheDesktop)
{
    const std::vector<QString> generic{"inhibited", "dunst"};
    struct Case {
        QString desktop;
        std::vector<QString> first;
    };
    const Case cases[] = {
        {"GNOME", {"gnome"}},       {"ubuntu:GNOME", {"gnome"}}, {"MATE", {"mate"}}, {"XFCE", {"xfconf"}},
        {"KDE", {}},                {"", {}},                    {"sway", {}},       {"X-Cinnamon", {}},
    };
    for (const Case &c : cases) {
        std::vector<QString> expected = c.first;
        expected.insert(expected.end(), generic.begin(), generic.end());
        EXPECT_EQ(DesktopDoNotDisturbProbe::readerOrder(c.desktop), expected) << qPrintable(c.desktop);
    }
}

TEST(DesktopDisplaySleepProbe, AwakeWithoutAnythingToRead)
{
    const QDBusConnection noBus(QStringLiteral("quorvanta-no-bus"));
    DesktopDisplaySleepProbe none(noBus, QByteArray{});
    EXPECT_FALSE(none.isAsleep());
    DesktopDisplaySleepProbe unreachable(noBus, QByteArray(":9876"));
    EXPECT_FALSE(unreachable.isAsleep());
}

TEST(CanberraSoundPlayer, LocatesOwnAndThemeSoundsByPlainName)
{
    TempDir dir;
    dir.write("sounds/freedesktop/stereo/bell.oga", "not really a sound");
    CanberraSoundPlayer player(QStringList{dir.path()});
    const auto glass = player.locate("Glass");
    ASSERT_TRUE(glass.has_value()) << "the app's own chime";
    EXPECT_GT(QFileInfo(*glass).size(), 1000);
    EXPECT_EQ(player.locate("bell"), dir.filePath("sounds/freedesktop/stereo/bell.oga"));
    for (const QString &name : {QStringLiteral("Submarine"), QStringLiteral("../stereo/bell"),
                               QStringLiteral("stereo/bell"), QStringLiteral(".bell"), QString()})
        EXPECT_FALSE(player.locate(name).has_value()) << qPrintable(name);
}

} // namespace
