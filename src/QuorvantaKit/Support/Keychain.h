#pragma once

#include "Support/Async.h"
#include "Support/KeychainError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class SecretStore;

// The user's secrets, one item per key, in a secret store (the desktop's
// Secret Service by default). Items are identified by the service
// "<application identifier>.credentials" and the account = the key. Reads
// never throw (a failing store looks like a missing item, with one log entry);
// writes and deletes through set/setString throw KeychainError. Nothing is
// ever stored anywhere else.
//
// A small value: copies share the store. The plain calls block on the store
// (a locked keyring can show an unlock prompt and wait for the user), so code
// on the main thread uses read/write, which run them on the keyring's one
// worker thread, in the order they were asked for, and resume the caller on
// its own thread. Entries the worker logs carry the caller's operation id.
class Keychain {
public:
    explicit Keychain(std::shared_ptr<SecretStore> store);
    // The desktop's Secret Service, unless another store was put in its place.
    static Keychain system();
    // Puts `store` in place of the Secret Service for the rest of the process.
    // Called once, before anything reads a secret, by the test build of the app
    // that keeps its secrets in memory; the shipped executable never calls it.
    static void replaceSystemStore(std::shared_ptr<SecretStore> store);

    // While disabled, reads find nothing and writes do nothing. Only test
    // programs (the screenshot program) disable it; the environment has no say.
    static bool isDisabled();
    static void disableForTests(bool disabled = true);
    static QString service();

    const std::shared_ptr<SecretStore> &store() const { return m_store; }

    // --- Blocking calls (the worker thread, or tests of the item rules) ---
    std::optional<QByteArray> data(const QString &key) const;
    // The bytes as UTF-8, invalid sequences replaced.
    std::optional<QString> string(const QString &key) const;
    // Absent bytes delete the item; present bytes replace or create it.
    void set(const std::optional<QByteArray> &data, const QString &key) const;
    // Trimmed; absent or blank text deletes the item.
    void setString(const std::optional<QString> &text, const QString &key) const;
    // Deletes the item and ignores every result.
    void deleteItem(const QString &key) const;

    // --- The same on the keyring's worker thread ---
    QCoro::Task<std::optional<QByteArray>> read(QString key, Async::Context context = {}) const;
    QCoro::Task<std::optional<QString>> readString(QString key, Async::Context context = {}) const;
    // Throws KeychainError like set().
    QCoro::Task<void> write(std::optional<QByteArray> data, QString key, Async::Context context = {}) const;

private:
    static QCoro::Task<std::optional<QByteArray>> readIn(Keychain self, QString key, Async::Context context);
    static QCoro::Task<std::optional<QString>> readStringIn(Keychain self, QString key, Async::Context context);
    static QCoro::Task<void> writeIn(Keychain self, std::optional<QByteArray> data, QString key, Async::Context context);

    std::shared_ptr<SecretStore> m_store;
};
