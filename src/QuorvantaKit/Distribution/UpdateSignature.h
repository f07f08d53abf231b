#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Ed25519 signatures of updates (libsodium). A signature covers the update's
// version, build, archive size and the archive's SHA-256 together (see
// `signedText`), so none of them can be changed, and no genuine older archive
// can be offered as a newer version, without the key the app was built with.
namespace UpdateSignature {

// The 32-byte public key from its base64 text (surrounding blanks ignored);
// none when the text is not exactly one key.
std::optional<QByteArray> publicKey(const QString &base64);

// Whether `signature` (64 bytes) signs `data` under `publicKey` (32 bytes).
// Any other sizes are a mismatch.
bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

// The exact bytes an update's signature covers:
//   "quorvanta-update 1\nversion <version>\nbuild <build>\nsize <size>\nsha256 <64 hex digits>\n"
QByteArray signedText(const QString &version, qint64 build, qint64 size, const QByteArray &sha256);

// Incremental SHA-256, for checking an archive while it is read.
class Hash {
public:
    Hash();
    void add(const char *data, qint64 size);
    // The 32-byte digest; the hash is spent afterwards.
    QByteArray finish();

private:
    alignas(64) unsigned char m_state[128];
};

} // namespace UpdateSignature
