#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Ed25519 signatures of update archives (libsodium). An archive is checked
// against the public key built into the app before any of it is unpacked.
namespace UpdateSignature {

// The 32-byte public key from its base64 text (surrounding blanks ignored);
// none when the text is not exactly one key.
std::optional<QByteArray> publicKey(const QString &base64);

// Whether `signature` (64 bytes) signs `data` under `publicKey` (32 bytes).
// Any other sizes are a mismatch.
bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

} // namespace UpdateSignature
