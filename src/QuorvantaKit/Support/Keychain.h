#pragma once

#include "Support/KeychainError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class SecretStore;

// The user's secrets, one item per key, in the desktop's secret store. Items
// are identified by the service "<application identifier>.credentials" and the
// account = the key. Reads never throw (a failing store looks like a missing
// item, with one log entry); writes and deletes through set/setString throw
// KeychainError. Nothing is ever stored anywhere else.
namespace Keychain {

// Set QUORVANTA_SCREENSHOTS (any value): reads find nothing, writes do nothing.
bool isDisabled();

QString service();

std::optional<QByteArray> data(const QString &key);
// The bytes as UTF-8, invalid sequences replaced.
std::optional<QString> string(const QString &key);
// Absent bytes delete the item; present bytes replace or create it.
void set(const std::optional<QByteArray> &data, const QString &key);
// Trimmed; absent or blank text deletes the item.
void setString(const std::optional<QString> &text, const QString &key);
// Deletes the item and ignores every result.
void deleteItem(const QString &key);

// The store behind these functions (the Secret Service by default).
std::shared_ptr<SecretStore> store();
// Tests put an in-memory store in place; null restores the default.
void setStoreForTesting(std::shared_ptr<SecretStore> store);

} // namespace Keychain
