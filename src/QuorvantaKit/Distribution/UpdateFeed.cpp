/*
 * Reads the feed into items and picks the one to offer. Parsing checks the form of each field and
 * the address, and the first exception drops the whole feed. It does not verify signatures: that
 * happens in newestSignedAfter() or through an item's isSignedBy(), so an item from parse() or
 * newestAfter() is still unverified.
 */
#include "Distribution/UpdateFeed.h"

#include "Distribution/UpdateError.h"
#include "Distribution/UpdateSignature.h"
#include "Support/DecodingError.h"
#include "Support/JSONReader.h"

#include <QHostAddress>

#include <algorithm>

namespace {

DecodingError corrupted(const JSONReader &at, const QString &what)
{
    return DecodingError(DecodingError::Kind::dataCorrupted, at.path(), what);
}

UpdateFeed::Item readItem(const JSONReader &json, bool allowLoopbackHttp)
{
    UpdateFeed::Item item;
    // The trimmed text is what signedText() later covers, so " 1.4.0 " in the feed is verified as
    // "1.4.0".
    item.version = json.string(QStringLiteral("version")).trimmed();
    // True for an empty string as well, hence the separate isEmpty() test below. Control
    // characters such as a line break fail here.
    const bool printable = std::all_of(item.version.cbegin(), item.version.cend(), [](QChar c) { return c.isPrint(); });
    if (item.version.isEmpty() || item.version.size() > 64 || !printable)
        throw corrupted(json.at(QStringLiteral("version")), QStringLiteral("a display version of 1 to 64 characters"));
    item.build = json.integer(QStringLiteral("build"));
    if (item.build <= 0)
        throw corrupted(json.at(QStringLiteral("build")), QStringLiteral("a positive build number"));

    const QString address = json.string(QStringLiteral("url"));
    // Strict mode makes a malformed address invalid instead of repairing it.
    item.url = QUrl(address, QUrl::StrictMode);
    if (!item.url.isValid() || item.url.host().isEmpty() || !item.url.userInfo().isEmpty())
        throw corrupted(json.at(QStringLiteral("url")), QStringLiteral("an absolute address"));
    // The detail carries only scheme and host, so the path and query stay out of the log.
    if (!UpdateFeed::isSecure(item.url, allowLoopbackHttp))
        throw UpdateError(UpdateError::Kind::insecureAddress, item.url.scheme() + QStringLiteral("://") + item.url.host());

    item.size = json.integer(QStringLiteral("size"));
    if (item.size <= 0 || item.size > UpdateFeed::maxArchiveBytes)
        throw corrupted(json.at(QStringLiteral("size")), QStringLiteral("a size of 1 byte to 1 GiB"));

    const QByteArray hash = json.string(QStringLiteral("sha256")).toLatin1();
    item.sha256 = QByteArray::fromHex(hash);
    // fromHex() skips characters that are not hex digits, so lengths alone prove little: 63 digits
    // and one "z" still give 32 bytes. Encoding back and comparing catches this; toLower() lets
    // upper-case digits pass.
    if (hash.size() != 64 || item.sha256.size() != 32 || item.sha256.toHex() != hash.toLower())
        throw corrupted(json.at(QStringLiteral("sha256")), QStringLiteral("a SHA-256 of 64 hex digits"));

    item.notes = json.optionalString(QStringLiteral("notes")).value_or(QString());

    const QByteArray encoded = json.string(QStringLiteral("signature")).toLatin1();
    // Without this option, characters outside the base64 alphabet would be skipped silently.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 64)
        throw corrupted(json.at(QStringLiteral("signature")), QStringLiteral("a base64 signature of 64 bytes"));
    item.signature = decoded.decoded;
    return item;
}

} // namespace

QByteArray UpdateFeed::Item::signedText() const
{
    return UpdateSignature::signedText(version, build, size, sha256);
}

bool UpdateFeed::Item::isSignedBy(const QByteArray &publicKey) const
{
    return UpdateSignature::verify(signedText(), signature, publicKey);
}

bool UpdateFeed::isSecure(const QUrl &url, bool allowLoopbackHttp)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || !allowLoopbackHttp)
        return false;
    // A host name gives a null address, as nothing is looked up here; "localhost" is therefore
    // compared by name.
    const QHostAddress address(url.host());
    return url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

UpdateFeed UpdateFeed::parse(const QByteArray &json, bool allowLoopbackHttp)
{
    if (json.size() > maxFeedBytes)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("a feed larger than 1 MiB"));
    const JSONReader root = JSONReader::parse(json);
    UpdateFeed feed;
    for (const JSONReader &entry : root.array(QStringLiteral("versions")))
        feed.items.push_back(readItem(entry, allowLoopbackHttp));
    return feed;
}

std::optional<UpdateFeed::Item> UpdateFeed::newestAfter(qint64 currentBuild) const
{
    std::optional<Item> best;
    // For equal builds the first listed stays, because the comparison is strict.
    for (const Item &item : items)
        if (item.build > currentBuild && (!best || item.build > best->build))
            best = item;
    return best;
}

std::optional<UpdateFeed::Item> UpdateFeed::newestSignedAfter(qint64 currentBuild, const QByteArray &publicKey) const
{
    std::optional<Item> best;
    // The signature is tested last, so only an item that would become the best is verified. A
    // newer item that fails does not hide an older good one: from build 140, a signed 142 and a
    // badly signed 145 give 142.
    for (const Item &item : items)
        if (item.build > currentBuild && (!best || item.build > best->build) && item.isSignedBy(publicKey))
            best = item;
    return best;
}
