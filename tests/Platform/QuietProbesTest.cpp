#include "Platform/CanberraSoundPlayer.h"
#include "Platform/DesktopDoNotDisturbProbe.h"
#include "Platform/DesktopDisplaySleepProbe.h"

#include "testkit/AwaitTask.h"
#include "testkit/TempDir.h"

#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

TEST(DesktopDoNotDisturbProbe, ReaderOrderFollowsTheDesktop)
{
    const std::vector<QString> generic{"inhibited", "dunst", "swaync", "mako"};
    struct Case {
        QString desktop;
        std::vector<QString> first;
    };
    const Case cases[] = {
        {"GNOME", {"gnome"}},       {"ubuntu:GNOME", {"gnome"}}, {"MATE", {"mate"}}, {"XFCE", {"xfconf"}},
        {"KDE", {}},                {"", {}},                    {"sway", {}},       {"X-Cinnamon", {"cinnamon"}},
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
    CanberraSoundPlayer player(QStringList{dir.path()}, [] { return nullptr; });
    const auto glass = player.locate("Glass");
    ASSERT_TRUE(glass.has_value()) << "the app's own chime";
    EXPECT_GT(QFileInfo(*glass).size(), 1000);
    EXPECT_EQ(player.locate("bell"), dir.filePath("sounds/freedesktop/stereo/bell.oga"));
    for (const QString &name : {QStringLiteral("Submarine"), QStringLiteral("../stereo/bell"),
                               QStringLiteral("stereo/bell"), QStringLiteral(".bell"), QString()})
        EXPECT_FALSE(player.locate(name).has_value()) << qPrintable(name);
}

TEST(CanberraSoundPlayer, OpensTheSoundServerAheadOffTheMainThread)
{
    // Opening the connection takes long: it must never run inside a play on
    // the main thread, neither the first time nor after a failure.
    std::atomic<int> opened{0};
    std::atomic<bool> onMainThread{false};
    std::atomic<bool> release{false};
    QThread *const main = QThread::currentThread();
    CanberraSoundPlayer player(std::nullopt, [&]() -> void * {
        if (QThread::currentThread() == main)
            onMainThread = true;
        while (!release)
            QThread::msleep(1);
        ++opened;
        return nullptr; // no sound device
    });
    // Opened as soon as the player exists, before any play asks for it.
    release = true;
    ASSERT_TRUE(spinUntil([&] { return opened == 1; }));
    EXPECT_FALSE(onMainThread);

    // The play finds the failed opening, says so, and a new one starts at once.
    release = false;
    EXPECT_EQ(player.play(QStringLiteral("Glass")), SoundPlayer::Outcome::notFound);
    EXPECT_EQ(opened, 1);
    release = true;
    ASSERT_TRUE(spinUntil([&] { return opened == 2; }));
    EXPECT_FALSE(onMainThread);
    EXPECT_EQ(player.play(QStringLiteral("Glass")), SoundPlayer::Outcome::notFound);
    // A name that is no sound asks for no connection.
    EXPECT_EQ(player.play(QStringLiteral("Submarine")), SoundPlayer::Outcome::notFound);
    ASSERT_TRUE(spinUntil([&] { return opened == 3; }));
    EXPECT_FALSE(onMainThread);
}

} // namespace
