#include "Platform/SingleInstance.h"

#include "testkit/AwaitTask.h"
#include "testkit/PrivateBus.h"

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

const QString name = QStringLiteral("com.tarvel.quorvanta");

TEST(SingleInstance, ALaterStartAsksTheFirstToShowItselfAndStepsAside)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    SingleInstance first(bus.connect("first"), name);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    ASSERT_EQ(first.claim(), SingleInstance::Outcome::primary);

    for (int start = 1; start <= 2; ++start) {
        SingleInstance later(bus.connect("later"), name);
        EXPECT_EQ(later.claim(), SingleInstance::Outcome::forwarded);
        ASSERT_TRUE(spinUntil([&] { return activations == start; }));
    }
}

TEST(SingleInstance, TheNameIsFreeAgainOnceTheFirstEnds)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    {
        SingleInstance first(bus.connect("first"), name);
        ASSERT_EQ(first.claim(), SingleInstance::Outcome::primary);
    }
    SingleInstance next(bus.connect("next"), name);
    EXPECT_EQ(next.claim(), SingleInstance::Outcome::primary);
}

TEST(SingleInstance, WithoutASessionBusTheAppRunsOnItsOwn)
{
    SingleInstance alone(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nobus"), name);
    EXPECT_EQ(alone.claim(), SingleInstance::Outcome::noBus);
    QDBusConnection::disconnectFromBus("nobus");
}

} // namespace
