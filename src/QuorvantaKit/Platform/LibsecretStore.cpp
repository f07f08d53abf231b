// libsecret (glib) comes before any Qt header: glib uses "signals" as a name.
#include <libsecret/secret.h>

#include "Platform/LibsecretStore.h"

#include "Support/KeychainError.h"

#include <memory>

namespace {

const SecretSchema *schema()
{
    static const SecretSchema value = [] {
        SecretSchema s {};
        s.name = LibsecretStore::schemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A failure of the Secret Service as a keychain status.
qint32 statusFor(const GError *error)
{
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return KeychainError::interactionNotAllowed;
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return KeychainError::authFailed; // an unlock prompt was dismissed
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return KeychainError::notAvailable; // no session bus, or no Secret Service on it
    return KeychainError::failed;
}

SecretStore::Result failure(GError *raw)
{
    ErrorPtr error(raw);
    return {statusFor(error.get()), QString::fromUtf8(error->message)};
}

// libsecret answers "nothing there" (no value, nothing cleared, no error)
// when the matching item sits in a locked collection it could not unlock.
// Looks again without unlocking: a locked item that is still there makes the
// answer a failure, never a missing item. Success (status 0) when none is.
SecretStore::Result lockedItemCheck(const QByteArray &service, const QByteArray &account)
{
    GError *error = nullptr;
    GList *items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service", service.constData(),
                                               "account", account.constData(), nullptr);
    if (error)
        return failure(error);
    bool locked = false;
    for (GList *it = items; it; it = it->next)
        if (SECRET_IS_ITEM(it->data) && secret_item_get_locked(SECRET_ITEM(it->data)))
            locked = true;
    g_list_free_full(items, g_object_unref);
    if (locked)
        return {KeychainError::interactionNotAllowed, QStringLiteral("The item is in a locked keyring.")};
    return {};
}

} // namespace

const char *const LibsecretStore::schemaName = "com.tarvel.quorvanta.Credential";

LibsecretStore::LibsecretStore()
{
    // The store's calls run on the keyring's worker thread while the main
    // thread may use GIO's D-Bus classes too (Qt's network reachability
    // backend makes a D-Bus proxy as the model starts). GLib deadlocks when
    // two threads set up these classes for the first time at once: one runs
    // the proxy's class set-up, which names the connection's type, while the
    // other is registering that type and waits for the first to finish. The
    // app then hangs at its start. Setting the classes up here, on the thread
    // that makes the store and before any call can run, leaves the threads
    // nothing to set up together.
    for (const GType type : {G_TYPE_DBUS_CONNECTION, G_TYPE_DBUS_PROXY})
        g_type_class_unref(g_type_class_ref(type));
}

SecretStore::ReadResult LibsecretStore::read(const QString &service, const QString &account)
{
    GError *error = nullptr;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                                            a.constData(), nullptr);
    if (error) {
        const Result failed = failure(error);
        return {failed.status, std::nullopt, failed.detail};
    }
    if (!value) {
        const Result locked = lockedItemCheck(s, a);
        if (!locked.ok())
            return {locked.status, std::nullopt, locked.detail};
        return {KeychainError::itemNotFound, std::nullopt, QString()};
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    ReadResult result;
    if (bytes && length > 0)
        result.data = QByteArray(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return result;
}

SecretStore::Result LibsecretStore::write(const QString &service, const QString &account, const QString &label,
                                          const QByteArray &data)
{
    GError *error = nullptr;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    SecretValue *value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(),
                                                              value, nullptr, &error, "service", s.constData(), "account",
                                                              a.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        return failure(error);
    if (!stored)
        return {KeychainError::failed, QString()};
    return {};
}

SecretStore::Result LibsecretStore::remove(const QString &service, const QString &account)
{
    GError *error = nullptr;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const gboolean removed =
        secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error)
        return failure(error);
    if (!removed) {
        const Result locked = lockedItemCheck(s, a);
        if (!locked.ok())
            return locked;
        return {KeychainError::itemNotFound, QString()};
    }
    return {};
}
