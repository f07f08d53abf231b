#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The secret items the Google sign-in reads and writes, behind a small
// interface so that tests can keep them in memory. The system store is the
// keyring (Keychain).
class KeychainStore {
public:
    virtual ~KeychainStore();

    // The item's bytes; absent when there is none or it cannot be read.
    virtual std::optional<QByteArray> data(const QString &key) = 0;
    // Replaces or creates the item; absent bytes delete it (a missing item is
    // no error). Throws KeychainError.
    virtual void set(const std::optional<QByteArray> &bytes, const QString &key) = 0;

    // data() decoded as UTF-8, invalid sequences replaced.
    std::optional<QString> string(const QString &key);

    // The user's keyring.
    static std::shared_ptr<KeychainStore> system();
};
