#pragma once

#include "testkit/FakeHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace QuorvantaTest {

// The update feed and its archives: a JSON feed at feedPath listing the
// published versions, each archive served at /archives/<name>. The archives
// are made in the test (tar.gz written with libarchive); each version's
// version, build, size and archive hash are signed with a key pair made for
// this server (libsodium), so tests can sign wrongly on purpose.
class FakeUpdateServer : public FakeHttpServer {
public:
    inline static const QString feedPath = QStringLiteral("/feed.json");

    // One entry of an archive made in a test.
    struct Entry {
        enum class Type { file, folder, symlink, hardlink, device };
        QString path;
        QByteArray content; // files
        Type type = Type::file;
        int mode = 0644;
        QString target; // links
    };

    // What a published version carries; unset fields take the honest value.
    struct Published {
        QString version;
        qint64 build = 0;
        QByteArray archive;
        QString notes;
        std::optional<qint64> declaredSize;
        std::optional<QByteArray> signature; // raw 64 bytes
        // Served bytes in place of the archive (a truncated or longer body).
        std::optional<QByteArray> served;
        std::optional<QString> url; // in place of this server's own address
        // What the signature covers in place of the listed version and build.
        std::optional<QString> signedVersion;
        std::optional<qint64> signedBuild;
        // The listed hash in place of the archive's.
        std::optional<QByteArray> sha256;
        // Served in pieces in place of `archive` (large archives); needs
        // `declaredSize` and `sha256`.
        std::function<bool(QByteArray &chunk)> stream;
    };

    FakeUpdateServer();

    QUrl feedURL() const { return url(feedPath); }
    // The public key (32 bytes) and its base64 text, as a build carries it.
    QByteArray publicKey() const { return m_publicKey; }
    QString publicKeyBase64() const { return QString::fromLatin1(m_publicKey.toBase64()); }

    // The Ed25519 signature of the bytes with this server's key.
    QByteArray sign(const QByteArray &data) const;
    // The signature of an update: its version, build, size and archive hash together.
    QByteArray signUpdate(const QString &version, qint64 build, qint64 size, const QByteArray &sha256) const;
    static QByteArray sha256(const QByteArray &data);

    // Adds a version to the feed and serves its archive.
    void publish(const Published &version);
    // An empty feed again.
    void clearFeed();
    // The feed document as served now.
    QByteArray feed() const;

    // A .tar.gz of the entries, in order.
    static QByteArray archive(const QList<Entry> &entries);
    // A bundle folder "Quorvanta/" with the marker, bin/quorvanta (a script
    // that answers --version with the version and build and otherwise exits
    // 0) and share/version holding the version.
    static QList<Entry> bundleEntries(const QString &version, qint64 build, const QString &top = QStringLiteral("Quorvanta"));
    static QByteArray bundleArchive(const QString &version, qint64 build, const QString &top = QStringLiteral("Quorvanta"));
    // The script a bundle's bin/quorvanta holds: `--version` prints the
    // version line; anything else runs `body`.
    static QByteArray programScript(const QString &version, qint64 build, const QByteArray &body = "exit 0\n");

private:
    void serveFeed();

    QByteArray m_publicKey;
    QByteArray m_secretKey;
    mutable QMutex m_lock;
    QList<QByteArray> m_items; // JSON objects
};

} // namespace QuorvantaTest
