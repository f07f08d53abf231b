/*
 * Derives text lookup from data(), keeping a missing item distinct from an empty one.
 */
#include "Auth/KeychainStore.h"

KeychainStore::~KeychainStore() = default;

std::optional<QString> KeychainStore::string(const QString &key)
{
    const auto bytes = data(key);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}
