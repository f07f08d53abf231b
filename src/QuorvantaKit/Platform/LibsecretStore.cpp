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

} // namespace

const char *const LibsecretStore::schemaName = "com.tarvel.quorvanta.Credential";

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
    if (!value)
        return {KeychainError::itemNotFound, std::nullopt, QString()};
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
    if (!removed)
        return {KeychainError::itemNotFound, QString()};
    return {};
}
