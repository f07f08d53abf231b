#include "Platform/CanberraSoundPlayer.h"
#include "Platform/DesktopDoNotDisturbProbe.h"
#include "Platform/DesktopDisplaySleepProbe.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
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

TEST(CanberraSoundPlayer, OwnSoundsCopiedOutAreRemovedWhenTheApplicationEnds)
{
    // A termination ends the process once the application has announced its
    // end, without destroying the player: the copies must go then.
    CanberraSoundPlayer player(QStringList{}, [] { return nullptr; });
    const auto glass = player.locate("Glass");
    ASSERT_TRUE(glass.has_value());
    const QString folder = QFileInfo(*glass).absolutePath();
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Asked again (a sound as the app ends), it copies them out again.
    const auto again = player.locate("Glass");
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(QFileInfo(*again).isFile());
}

TEST(CanberraSoundPlayer, OpensTheSoundServerOffTheMainThreadOnlyWhenAsked)
{
    // Opening the connection takes long: it must never run inside a play on
    // the main thread, neither the first time nor after a failure.
    auto clock = std::make_shared<FakeClock>();
    std::atomic<int> started{0};
    std::atomic<int> opened{0};
    std::atomic<bool> onMainThread{false};
    std::atomic<bool> release{true};
    QThread *const main = QThread::currentThread();
    CanberraSoundPlayer player(
        std::nullopt,
        [&]() -> void * {
            ++started;
            if (QThread::currentThread() == main)
                onMainThread = true;
            while (!release)
                QThread::msleep(1);
            ++opened;
            return nullptr; // no sound device
        },
        {}, clock);
    // Nothing is opened before a sound may be needed.
    drainEvents();
    QThread::msleep(20);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(player.isOpen());

    // A play while closed opens the connection and waits for it; finding no
    // device, it says so, and a new opening starts at once.
    EXPECT_EQ(player.play(QStringLiteral("Glass")), SoundPlayer::Outcome::notFound);
    EXPECT_GE(opened, 1);
    ASSERT_TRUE(spinUntil([&] { return opened == 2; }));
    EXPECT_FALSE(onMainThread);

    // After a failure a play does not wait for the next opening.
    release = false;
    EXPECT_EQ(player.play(QStringLiteral("Glass")), SoundPlayer::Outcome::notFound);
    ASSERT_TRUE(spinUntil([&] { return started == 3; }));
    EXPECT_EQ(opened, 2);
    release = true;
    ASSERT_TRUE(spinUntil([&] { return opened == 3; }));
    // A name that is no sound asks for no connection.
    EXPECT_EQ(player.play(QStringLiteral("Submarine")), SoundPlayer::Outcome::notFound);
    QThread::msleep(20);
    EXPECT_EQ(started, 3);
    EXPECT_FALSE(onMainThread);

    // Closing for idleness forgets the failure: the next play waits for a fresh opening.
    ASSERT_TRUE(spinUntil([&] {
        clock->advance(CanberraSoundPlayer::idleClose);
        return !player.isOpen();
    }));
    EXPECT_EQ(player.play(QStringLiteral("Glass")), SoundPlayer::Outcome::notFound);
    EXPECT_GE(opened, 4);
}

TEST(CanberraSoundPlayer, WarmedAheadAndClosedWhenIdle)
{
    auto clock = std::make_shared<FakeClock>();
    int server = 0; // stands for a context
    std::atomic<int> opened{0};
    std::vector<void *> closed;
    {
        CanberraSoundPlayer player(
            std::nullopt,
            [&]() -> void * {
                ++opened;
                return &server;
            },
            [&](void *context) { closed.push_back(context); }, clock);
        EXPECT_EQ(clock->pendingSleeps(), 0) << "no wake while closed";

        player.warm();
        ASSERT_TRUE(spinUntil([&] { return opened == 1; }));
        QThread::msleep(5); // the opening's result is handed over just after the opener returns
        // Warmed again within the idle time (as once a minute while an alert is
        // due): the one connection stays, with one wake planned.
        for (int minute = 0; minute < 3; ++minute) {
            clock->advance(std::chrono::seconds(60));
            player.warm();
        }
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(closed.empty());
        EXPECT_EQ(clock->pendingSleeps(), 1);

        clock->advance(CanberraSoundPlayer::idleClose - std::chrono::seconds(1));
        EXPECT_TRUE(closed.empty());
        clock->advance(std::chrono::seconds(1));
        EXPECT_EQ(closed, std::vector<void *>{&server});
        EXPECT_FALSE(player.isOpen());
        EXPECT_EQ(clock->pendingSleeps(), 0) << "no wake while closed";

        // Warmed again later: a fresh connection, closed with the player.
        player.warm();
        ASSERT_TRUE(spinUntil([&] { return opened == 2; }));
    }
    EXPECT_EQ(closed.size(), 2u);
}

} // namespace
