#pragma once

#include "testkit/FakeHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <optional>

namespace QuorvantaTest {

// The update feed and its archives: a JSON feed at feedPath listing the
// published versions, each archive served at /archives/<name>. The archives
// are made in the test (tar.gz written with libarchive) and signed with a key
// pair made for this server (libsodium), so tests can sign wrongly on purpose.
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
    };

    FakeUpdateServer();

    QUrl feedURL() const { return url(feedPath); }
    // The public key (32 bytes) and its base64 text, as a build carries it.
    QByteArray publicKey() const { return m_publicKey; }
    QString publicKeyBase64() const { return QString::fromLatin1(m_publicKey.toBase64()); }

    // The Ed25519 signature of the bytes with this server's key.
    QByteArray sign(const QByteArray &data) const;

    // Adds a version to the feed and serves its archive.
    void publish(const Published &version);
    // An empty feed again.
    void clearFeed();
    // The feed document as served now.
    QByteArray feed() const;

    // A .tar.gz of the entries, in order.
    static QByteArray archive(const QList<Entry> &entries);
    // A bundle folder "Quorvanta/" with the marker, bin/quorvanta (a script
    // that exits 0) and share/version holding the version.
    static QList<Entry> bundleEntries(const QString &version, const QString &top = QStringLiteral("Quorvanta"));
    static QByteArray bundleArchive(const QString &version, const QString &top = QStringLiteral("Quorvanta"));

private:
    void serveFeed();

    QByteArray m_publicKey;
    QByteArray m_secretKey;
    mutable QMutex m_lock;
    QList<QByteArray> m_items; // JSON objects
};

} // namespace QuorvantaTest
