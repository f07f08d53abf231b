/*
 * Keeps keychain items in a map and counts reads and writes, failed ones included.
 */
#pragma once

#include "Auth/KeychainStore.h"
#include "Support/KeychainError.h"

#include <QMap>

namespace QuorvantaTest {

// A keychain kept in memory. A test can make the next writes fail.
class InMemoryKeychain final : public KeychainStore {
public:
    std::optional<QByteArray> data(const QString &key) override
    {
        ++reads;
        if (!items.contains(key))
            return std::nullopt;
        return items.value(key);
    }
    void set(const std::optional<QByteArray> &bytes, const QString &key) override
    {
        ++writes;
        // Throwing before the map is touched leaves the old item in place.
        if (failWrites)
            throw KeychainError(KeychainError::interactionNotAllowed);
        // No value deletes the item, while empty bytes are stored and read back as present.
        if (bytes)
            items.insert(key, *bytes);
        else
            items.remove(key);
    }

    QMap<QString, QByteArray> items;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
};

} // namespace QuorvantaTest
