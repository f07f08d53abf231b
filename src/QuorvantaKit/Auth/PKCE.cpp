#include "Auth/PKCE.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <vector>

namespace PKCE {

namespace {
QString base64URL(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

QString randomURLSafe(int bytes)
{
    const int count = qMax(0, bytes);
    // QRandomGenerator::system() reads the kernel's secure source (getrandom)
    // and never reports a failure to the caller.
    std::vector<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    QByteArray buffer(reinterpret_cast<const char *>(words.data()), count);
    return base64URL(buffer);
}

QString challenge(const QString &verifier)
{
    return base64URL(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace PKCE
