#include "Support/Keychain.h"

#include "testkit/MemorySecretStore.h"
#include "Platform/LibsecretStore.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/TestEnvironment.h"

#include <gtest/gtest.h>

#include <glib-object.h>

#include <QScopeGuard>

#include <cstdlib>

using QuorvantaTest::CapturedLog;
using QuorvantaTest::ScopedEnv;

namespace {

class KeychainItems : public ::testing::Test {
protected:
    QPair<QString, QString> item(const QString &key) const { return {Keychain::service(), key}; }

    std::shared_ptr<MemorySecretStore> memory = std::make_shared<MemorySecretStore>();
    Keychain keychain{memory};
};

} // namespace

TEST_F(KeychainItems, ItemIdentityAndRoundTrip)
{
    EXPECT_EQ(Keychain::service(), QStringLiteral("com.tarvel.quorvanta.credentials"));
    keychain.set(QByteArray("one"), "slack.userToken");
    keychain.set(QByteArray("two"), "slack.userToken");
    EXPECT_EQ(memory->items.size(), 1);
    EXPECT_EQ(memory->items.value(item("slack.userToken")), QByteArray("two"));
    EXPECT_EQ(keychain.data("slack.userToken"), QByteArray("two"));
    EXPECT_EQ(keychain.string("slack.userToken"), QStringLiteral("two"));
    EXPECT_FALSE(keychain.data("google.credential"));
}

TEST_F(KeychainItems, SetStringTrimsAndDeletesBlankText)
{
    keychain.setString(QStringLiteral("  abc\n"), "k");
    EXPECT_EQ(memory->items.value(item("k")), QByteArray("abc"));
    keychain.setString(QStringLiteral("   "), "k");
    EXPECT_FALSE(memory->items.contains(item("k")));
    keychain.setString(QStringLiteral("x"), "k");
    keychain.setString(std::nullopt, "k");
    EXPECT_FALSE(memory->items.contains(item("k")));
}

TEST_F(KeychainItems, DeletingAMissingItemSucceeds)
{
    EXPECT_NO_THROW(keychain.set(std::nullopt, "none"));
    EXPECT_NO_THROW(keychain.deleteItem("none"));
}

TEST_F(KeychainItems, InvalidUTF8ReadsWithReplacementCharacters)
{
    memory->items.insert(item("k"), QByteArray("a\xff" "b"));
    EXPECT_EQ(keychain.string("k"), QStringLiteral("a\uFFFDb"));
}

TEST_F(KeychainItems, FailingStoreLogsReadsAndThrowsOnWrites)
{
    memory->items.insert(item("k"), "secret-value");
    CapturedLog log;
    for (const qint32 status : {qint32(KeychainError::notAvailable), qint32(KeychainError::interactionNotAllowed)}) {
        memory->failWith = status;
        log.clear();
        EXPECT_FALSE(keychain.data("k"));
        const auto entries = log.flushed();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].event, QStringLiteral("keychain.read_failed"));
        EXPECT_EQ(entries[0].level, Log::Level::error);
        EXPECT_EQ(entries[0].cat, Log::Category::auth);
        EXPECT_EQ(entries[0].fields->value("key"), "k");
        EXPECT_EQ(entries[0].fields->value("keychain.status"), QString::number(status));
        EXPECT_FALSE(entries[0].toJSON().contains("secret-value"));

        try {
            keychain.setString(QStringLiteral("new"), "k");
            FAIL() << "expected KeychainError";
        } catch (const KeychainError &e) {
            EXPECT_EQ(e.status(), status);
            EXPECT_FALSE(e.description().isEmpty());
        }
        EXPECT_THROW(keychain.set(std::nullopt, "k"), KeychainError);
        EXPECT_NO_THROW(keychain.deleteItem("k"));
    }
    memory->failWith = 0;
    EXPECT_EQ(keychain.data("k"), QByteArray("secret-value"));
    // A missing item is no failure and is not logged.
    log.clear();
    EXPECT_FALSE(keychain.data("other"));
    EXPECT_TRUE(log.flushed().empty());
}

TEST_F(KeychainItems, ScreenshotModeTouchesNothing)
{
    memory->items.insert(item("k"), "kept");
    Keychain::disableForTests();
    const auto enabled = qScopeGuard([] { Keychain::disableForTests(false); });
    EXPECT_TRUE(Keychain::isDisabled());
    EXPECT_FALSE(keychain.data("k"));
    EXPECT_NO_THROW(keychain.set(QByteArray("new"), "k"));
    EXPECT_NO_THROW(keychain.setString(std::nullopt, "k"));
    keychain.deleteItem("k");
    EXPECT_EQ(memory->items.value(item("k")), QByteArray("kept"));
    EXPECT_EQ(memory->items.size(), 1);
}

TEST_F(KeychainItems, WorkerCallsRunOffTheMainThreadAndLogWithTheOperationID)
{
    memory->items.insert(item("k"), "stored");
    EXPECT_EQ(QuorvantaTest::await(keychain.read("k")), QByteArray("stored"));
    QuorvantaTest::await(keychain.write(QByteArray("next"), "k"));
    EXPECT_EQ(QuorvantaTest::await(keychain.readString("k")), QStringLiteral("next"));
    QuorvantaTest::await(keychain.write(std::nullopt, "k"));
    EXPECT_FALSE(memory->items.contains(item("k")));
    EXPECT_EQ(memory->mainThreadCalls, 0);

    memory->failWith = KeychainError::interactionNotAllowed;
    CapturedLog log;
    const Async::Context context(Async::CancelToken(), QStringLiteral("op-7"));
    EXPECT_FALSE(QuorvantaTest::await(keychain.read("k", context)));
    const auto entries = log.flushed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].event, QStringLiteral("keychain.read_failed"));
    EXPECT_EQ(entries[0].fields->value("op"), QStringLiteral("op-7"));
    EXPECT_THROW(QuorvantaTest::await(keychain.write(QByteArray("x"), "k", context)), KeychainError);
    EXPECT_EQ(memory->mainThreadCalls, 0);
}

// Without any session bus the Secret Service cannot be reached: every call
// fails clearly, and nothing is stored anywhere.
TEST(KeychainSecretService, UnreachableServiceFailsWithNotAvailable)
{
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvanta-test-bus");
    ScopedEnv display("DISPLAY");
    LibsecretStore store;
    EXPECT_EQ(store.read("svc", "acct").status, KeychainError::notAvailable);
    const auto written = store.write("svc", "acct", "label", "value");
    EXPECT_EQ(written.status, KeychainError::notAvailable);
    EXPECT_FALSE(written.detail.isEmpty());
    EXPECT_EQ(store.remove("svc", "acct").status, KeychainError::notAvailable);
}

// GLib deadlocks when two threads set up GIO's D-Bus classes for the first
// time at once; the keyring's worker (through libsecret) and the main thread
// (Qt's network reachability backend) did so as the model started, and the
// app hung. The store sets them up on the thread that makes it, before any
// call can run on the worker. Checked in a process of its own, where nothing
// has set them up yet.
TEST(KeychainSecretService, MakingTheStoreSetsUpTheBusClassesOnItsThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto ready = [] {
        for (const char *name : {"GDBusConnection", "GDBusProxy"}) {
            const GType type = g_type_from_name(name);
            if (type == 0 || !g_type_class_peek(type))
                return false;
        }
        return true;
    };
    EXPECT_EXIT(
        {
            // Ready before the store: the check would prove nothing.
            if (ready())
                std::_Exit(2);
            LibsecretStore store;
            std::_Exit(ready() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
