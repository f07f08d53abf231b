#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The update feed: a JSON document that lists the published versions.
//
//   {"versions": [{"version": "1.4.0", "build": 142,
//                  "url": "https://…/Quorvanta-1.4.0.tar.gz", "size": 48213377,
//                  "sha256": "<64 hex digits: the archive's SHA-256>", "notes": "What changed…",
//                  "signature": "<base64 Ed25519 signature of UpdateSignature::signedText(version, build, size, sha256)>"}]}
//
// The signature covers the version, build, size and archive hash together;
// the notes and the address are not signed (the hash binds the bytes).
// Reading is strict: a version whose fields are missing, of the wrong type,
// out of range or whose archive is not served over https makes the whole feed
// unreadable, so a damaged feed is never half used.
struct UpdateFeed {
    struct Item {
        QString version; // the display version
        qint64 build = 0; // compared with the running build
        QUrl url;
        qint64 size = 0; // the archive's exact size in bytes
        QByteArray sha256; // the archive's SHA-256, 32 bytes
        QString notes;
        QByteArray signature; // 64 bytes

        // The bytes the signature covers.
        QByteArray signedText() const;
        // Whether the signature covers this item's version, build, size and hash under the key.
        bool isSignedBy(const QByteArray &publicKey) const;

        bool operator==(const Item &) const = default;
    };

    std::vector<Item> items;

    // The largest archive a feed may declare.
    static constexpr qint64 maxArchiveBytes = 1024LL * 1024 * 1024;
    // The largest feed document read.
    static constexpr qint64 maxFeedBytes = 1024LL * 1024;

    // Throws DecodingError for a document of the wrong shape and UpdateError
    // (insecureAddress) for an archive address that is not https, except
    // plain http to this machine when `allowLoopbackHttp` is set (tests).
    static UpdateFeed parse(const QByteArray &json, bool allowLoopbackHttp = false);

    // The version with the highest build above `currentBuild`, if any.
    std::optional<Item> newestAfter(qint64 currentBuild) const;
    // The same among the versions signed by the key.
    std::optional<Item> newestSignedAfter(qint64 currentBuild, const QByteArray &publicKey) const;

    // https, or http to 127.0.0.1/localhost/::1 when allowed; never anything else.
    static bool isSecure(const QUrl &url, bool allowLoopbackHttp = false);

    bool operator==(const UpdateFeed &) const = default;
};
