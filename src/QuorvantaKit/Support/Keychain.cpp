#include "Support/Keychain.h"

#include "Platform/LibsecretStore.h"
#include "Support/AppInfo.h"
#include "Support/Log.h"

#include <mutex>

namespace {

std::mutex storeLock;
std::shared_ptr<SecretStore> storeOverride;

QString itemLabel(const QString &key) { return QStringLiteral("Quorvanta (%1)").arg(key); }

} // namespace

namespace Keychain {

bool isDisabled() { return qEnvironmentVariableIsSet("QUORVANTA_SCREENSHOTS"); }

QString service()
{
    return AppInfo::bundleIdentifier().value_or(QStringLiteral("com.tarvel.quorvanta")) + QStringLiteral(".credentials");
}

std::shared_ptr<SecretStore> store()
{
    std::lock_guard guard(storeLock);
    if (storeOverride)
        return storeOverride;
    static const auto secretService = std::make_shared<LibsecretStore>();
    return secretService;
}

void setStoreForTesting(std::shared_ptr<SecretStore> replacement)
{
    std::lock_guard guard(storeLock);
    storeOverride = std::move(replacement);
}

std::optional<QByteArray> data(const QString &key)
{
    if (isDisabled())
        return std::nullopt;
    const SecretStore::ReadResult result = store()->read(service(), key);
    if (result.status == 0)
        return result.data;
    if (result.status != KeychainError::itemNotFound)
        Log::shared().write(Log::Level::error, Log::Category::auth, QStringLiteral("keychain.read_failed"), std::nullopt,
                            {{QStringLiteral("key"), key}, {QStringLiteral("keychain.status"), result.status}});
    return std::nullopt;
}

std::optional<QString> string(const QString &key)
{
    const auto bytes = data(key);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void set(const std::optional<QByteArray> &bytes, const QString &key)
{
    if (isDisabled())
        return;
    if (!bytes) {
        const SecretStore::Result result = store()->remove(service(), key);
        if (!result.ok() && result.status != KeychainError::itemNotFound)
            throw KeychainError(result.status, result.detail);
        return;
    }
    const SecretStore::Result result = store()->write(service(), key, itemLabel(key), *bytes);
    if (!result.ok())
        throw KeychainError(result.status, result.detail);
}

void setString(const std::optional<QString> &text, const QString &key)
{
    const QString trimmed = text ? text->trimmed() : QString();
    if (trimmed.isEmpty()) {
        set(std::nullopt, key);
        return;
    }
    set(trimmed.toUtf8(), key);
}

void deleteItem(const QString &key)
{
    if (isDisabled())
        return;
    store()->remove(service(), key);
}

} // namespace Keychain
