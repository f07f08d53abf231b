#include "Auth/KeychainStore.h"

#include "Support/Keychain.h"

KeychainStore::~KeychainStore() = default;

std::optional<QString> KeychainStore::string(const QString &key)
{
    const auto bytes = data(key);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

namespace {
// The keyring through the Keychain functions (item rules, disabled mode and logging included).
class SystemKeychainStore final : public KeychainStore {
public:
    std::optional<QByteArray> data(const QString &key) override { return Keychain::data(key); }
    void set(const std::optional<QByteArray> &bytes, const QString &key) override { Keychain::set(bytes, key); }
};
} // namespace

std::shared_ptr<KeychainStore> KeychainStore::system()
{
    static const auto store = std::make_shared<SystemKeychainStore>();
    return store;
}
