/*
 * Checks Ed25519 signatures and computes SHA-256 digests through libsodium, with Qt byte arrays on
 * the outside. A key decoded by publicKey goes to verify along with the signature and the signed
 * bytes. signedText builds the text that binds an update's version, build, size and digest. A Hash
 * is constructed, fed by add as often as needed, then ended by one finish.
 */
#include "Distribution/UpdateSignature.h"

#include <sodium.h>

#include <cstring>

namespace UpdateSignature {

namespace {
// The local static keeps the first answer, a failure included, for the rest of the process.
bool ready()
{
    // sodium_init is safe to call more than once; it fails only when the
    // system cannot give random numbers, which verifying does not need.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

crypto_hash_sha256_state *state(unsigned char *storage)
{
    return reinterpret_cast<crypto_hash_sha256_state *>(storage);
}
} // namespace

std::optional<QByteArray> publicKey(const QString &base64)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A 32-byte key is 44 base64 characters with padding; a stray character inside or another
    // length gives none.
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    return decoded.decoded;
}

bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    if (!ready() || signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

QByteArray signedText(const QString &version, qint64 build, qint64 size, const QByteArray &sha256)
{
    // toHex writes lowercase digits, so a signer must do the same: one differing byte makes the
    // signature fail.
    return QByteArrayLiteral("quorvanta-update 1\nversion ") + version.toUtf8() + QByteArrayLiteral("\nbuild ")
        + QByteArray::number(build) + QByteArrayLiteral("\nsize ") + QByteArray::number(size)
        + QByteArrayLiteral("\nsha256 ") + sha256.toHex() + QByteArrayLiteral("\n");
}

Hash::Hash()
{
    static_assert(sizeof(m_state) >= sizeof(crypto_hash_sha256_state));
    ready();
    crypto_hash_sha256_init(state(m_state));
}

void Hash::add(const char *data, qint64 size)
{
    crypto_hash_sha256_update(state(m_state), reinterpret_cast<const unsigned char *>(data),
                              static_cast<unsigned long long>(size));
}

QByteArray Hash::finish()
{
    QByteArray digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256_final(state(m_state), reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

} // namespace UpdateSignature
