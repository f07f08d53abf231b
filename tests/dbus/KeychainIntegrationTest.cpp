// Runs under tests/testkit/with-keyring.sh: a private session bus with an
// unlocked gnome-keyring-daemon.
#include <libsecret/secret.h>

#include "Platform/LibsecretStore.h"
#include "Support/Keychain.h"
#include "testkit/CapturingReporter.h"
#include "testkit/TestEnvironment.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// How many items the keyring holds for this key, found by attributes alone.
int itemCount(const QString &key)
{
    // The braces clear the whole struct, so fields not set below stay zero. The entry with a null
    // name ends the attribute list.
    SecretSchema schema {};
    schema.name = LibsecretStore::schemaName;
    // Leaves the schema name out of the match, so an item stored under another schema name but
    // with the same service and account is counted too.
    schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    const QByteArray service = Keychain::service().toUtf8();
    const QByteArray account = key.toUtf8();
    GError *error = nullptr;
    // Without SECRET_SEARCH_ALL the search stops at the first match and a duplicate would go
    // unseen. No unlock flag is passed, so locked items are counted as they are, without a prompt.
    // The name and value pairs must end with nullptr.
    GList *items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &error, "service", service.constData(),
                                               "account", account.constData(), nullptr);
    // The -1 matches no count a test expects, so a failed search can't pass for an empty keyring.
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

} // namespace

TEST(KeyringIntegration, RoundTripOverwriteAndDelete)
{
    const QString key = QStringLiteral("integration.token");
    // Clears what an earlier run may have left, so the checks below start from a missing item.
    Keychain::system().deleteItem(key);
    EXPECT_FALSE(Keychain::system().data(key));

    // The string comes back without its surrounding whitespace; data() below is compared byte for
    // byte.
    Keychain::system().setString(QStringLiteral("  first\n"), key);
    EXPECT_EQ(Keychain::system().string(key), QStringLiteral("first"));

    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: 2 bytes plus the 6 of "second" make 8.
    const QByteArray binary("\x00\xffsecond", 8);
    Keychain::system().set(binary, key);
    EXPECT_EQ(Keychain::system().data(key), binary);
    EXPECT_EQ(itemCount(key), 1);

    // Setting nullopt deletes the item, and doing so again with nothing left must not throw.
    Keychain::system().set(std::nullopt, key);
    EXPECT_FALSE(Keychain::system().data(key));
    EXPECT_EQ(itemCount(key), 0);
    EXPECT_NO_THROW(Keychain::system().set(std::nullopt, key));
    EXPECT_NO_THROW(Keychain::system().deleteItem(key));
}

TEST(KeyringIntegration, MissingItemIsNotAFailure)
{
    // Asks the store directly because the status shows here, while Keychain's data() gives just an
    // empty optional.
    LibsecretStore store;
    const auto result = store.read(Keychain::service(), QStringLiteral("never.written"));
    EXPECT_EQ(result.status, KeychainError::itemNotFound);
    EXPECT_FALSE(result.data);
    EXPECT_EQ(store.remove(Keychain::service(), QStringLiteral("never.written")).status, KeychainError::itemNotFound);
}

TEST(KeyringIntegration, ScreenshotModeLeavesTheKeyringAlone)
{
    const QString key = QStringLiteral("integration.kept");
    Keychain::system().setString(QStringLiteral("kept"), key);
    {
        Keychain::disableForTests();
        // Turns the keychain back on when the block ends, even by an exception; the check after
        // the block and later tests need it on.
        const auto enabled = qScopeGuard([] { Keychain::disableForTests(false); });
        EXPECT_FALSE(Keychain::system().string(key));
        Keychain::system().setString(QStringLiteral("other"), key);
        Keychain::system().deleteItem(key);
    }
    EXPECT_EQ(Keychain::system().string(key), QStringLiteral("kept"));
    Keychain::system().deleteItem(key);
}

// Locks every collection, which cannot be undone here without a prompt: this
// test runs as a ctest entry of its own, with a keyring of its own.
TEST(KeyringLocked, LockedItemIsAFailureNotAMissingItem)
{
    const QString key = QStringLiteral("integration.locked");
    Keychain::system().setString(QStringLiteral("secret"), key);
    // Proves the item was readable before the lock, so the failure below can only come from
    // locking.
    ASSERT_EQ(Keychain::system().string(key), QStringLiteral("secret"));

    GError *error = nullptr;
    // The collections must be loaded with the service, or the list fetched next would be null and
    // nothing would be locked.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_EQ(error, nullptr);
    GList *collections = secret_service_get_collections(service);
    secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
    ASSERT_EQ(error, nullptr);

    // Capturing starts after the setup, so the single entry expected below belongs to the read.
    // The caller sees the same empty result as for a missing item; the log tells them apart.
    QuorvantaTest::CapturedLog log;
    EXPECT_FALSE(Keychain::system().data(key));
    const auto entries = log.flushed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].event, QStringLiteral("keychain.read_failed"));
    EXPECT_EQ(entries[0].fields->value("keychain.status"), QString::number(KeychainError::interactionNotAllowed));

    // Deleting must not report success while the secret stays behind.
    try {
        Keychain::system().set(std::nullopt, key);
        FAIL() << "expected KeychainError";
    } catch (const KeychainError &e) {
        EXPECT_EQ(e.status(), KeychainError::interactionNotAllowed);
    }
    EXPECT_THROW(Keychain::system().setString(QStringLiteral("other"), key), KeychainError);
    // Attributes can be searched while the item is locked. One item means that neither the delete
    // nor the overwrite removed it or added a second.
    EXPECT_EQ(itemCount(key), 1);

    // A key with no item at all is still simply missing.
    EXPECT_EQ(LibsecretStore().read(Keychain::service(), QStringLiteral("never.written")).status, KeychainError::itemNotFound);
}
