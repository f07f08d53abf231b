#include "Distribution/UpdateSignature.h"

#include <sodium.h>

namespace UpdateSignature {

namespace {
bool ready()
{
    // sodium_init is safe to call more than once; it fails only when the
    // system cannot give random numbers, which verifying does not need.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}
} // namespace

std::optional<QByteArray> publicKey(const QString &base64)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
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

} // namespace UpdateSignature
