/*
 * Checks that one SingleInstance at a time owns a bus name and that later ones hand over to it.
 * Most tests start a private bus and give every instance its own connection, so that one process
 * can play several; they skip when no daemon runs. claim decides the outcome, while
 * activationRequested and connectionLost arrive through the event loop, so the tests spin until
 * they come.
 */
#include "Platform/SingleInstance.h"

#include "testkit/AwaitTask.h"
#include "testkit/PrivateBus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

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
    // Connected before claim, so that no request can arrive unheard.
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    ASSERT_EQ(first.claim(), SingleInstance::Outcome::primary);

    // The first stays primary after being asked once: the second start is forwarded too and brings
    // the count to 2.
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
    // The first instance went out of scope above, and its end alone must have freed the name.
    SingleInstance next(bus.connect("next"), name);
    EXPECT_EQ(next.claim(), SingleInstance::Outcome::primary);
}

TEST(SingleInstance, WithoutASessionBusTheAppRunsOnItsOwn)
{
    // No socket exists at this path, so the connection is never made and claim has no bus to ask.
    SingleInstance alone(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nobus"), name);
    EXPECT_EQ(alone.claim(), SingleInstance::Outcome::noBus);
    QDBusConnection::disconnectFromBus("nobus");
}

TEST(SingleInstance, HostileCallsLeaveTheNameAnsweringAndALostBusIsTold)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    SingleInstance first(bus.connect("first"), name);
    int activations = 0;
    bool lost = false;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    QObject::connect(&first, &SingleInstance::connectionLost, [&] { lost = true; });
    ASSERT_EQ(first.claim(), SingleInstance::Outcome::primary);

    QDBusConnection intruder = bus.connect("intruder");
    const auto call = [&](const QString &interface, const QString &method, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(name, SingleInstance::objectPath, interface, method);
        message.setArguments(arguments);
        // Asynchronous, because the instance that must answer lives in this same thread: a
        // blocking call would keep it from running. The spin lasts 25 s, longer than the call's
        // own 20 s limit, so a timeout comes back as an error reply.
        QDBusPendingCall pending = intruder.asyncCall(message, 20000);
        spinUntil([&] { return pending.isFinished(); }, std::chrono::seconds(25));
        return pending.reply();
    };
    QVariantMap huge;
    // 100,000 entries of 64 bytes are 6.4 MB of values alone; the call still has the right
    // signature and must be answered.
    for (int i = 0; i < 100'000; ++i)
        huge.insert(QString::number(i), QByteArray(64, 'x'));
    EXPECT_EQ(call(SingleInstance::interfaceName, "Activate", {huge}).type(), QDBusMessage::ReplyMessage);
    // A string where Activate takes a map does not match the method's signature, so it counts as
    // unknown.
    EXPECT_EQ(call(SingleInstance::interfaceName, "Activate", {QString("x")}).errorName(),
              "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_EQ(call(SingleInstance::interfaceName, "Open", {QStringList{"file:///etc/passwd"}, QVariantMap()}).errorName(),
              "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_EQ(call("org.freedesktop.DBus.Peer", "Ping", {}).type(), QDBusMessage::ReplyMessage);
    // Just the call with the huge map was a valid activation.
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(lost);

    // The bus goes away: the name is gone with it, and the owner is told.
    bus.stop();
    EXPECT_TRUE(spinUntil([&] { return lost; }));
}

} // namespace
