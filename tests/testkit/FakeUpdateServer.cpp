/*
 * Serves updates to tests: publish hosts a version's archive and appends a JSON object to m_items,
 * and the feed handler joins those objects anew on each request. Unless a test supplies its own
 * signature, an update is signed with a key pair generated in the constructor, so a client has to
 * be given this server's public key. Archives are built in memory with libarchive: bundleEntries
 * lists the contents and archive packs them. m_lock guards m_items between publishing and serving.
 */
#include "testkit/FakeUpdateServer.h"

#include "Distribution/UpdateInstaller.h"
#include "Distribution/UpdateSignature.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace QuorvantaTest {

FakeUpdateServer::FakeUpdateServer()
{
    // sodium_init returns 1 when the library is already initialised, as for a second server in one
    // process, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium did not start");
    m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_publicKey.data()),
                        reinterpret_cast<unsigned char *>(m_secretKey.data()));
    serveFeed();
}

QByteArray FakeUpdateServer::sign(const QByteArray &data) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char *>(m_secretKey.constData()));
    return signature;
}

QByteArray FakeUpdateServer::signUpdate(const QString &version, qint64 build, qint64 size, const QByteArray &hash) const
{
    return sign(UpdateSignature::signedText(version, build, size, hash));
}

QByteArray FakeUpdateServer::sha256(const QByteArray &data)
{
    UpdateSignature::Hash hash;
    hash.add(data.constData(), data.size());
    return hash.finish();
}

void FakeUpdateServer::serveFeed()
{
    // The feed is built at request time, so versions published later show up without registering
    // the route again.
    onHandler(QStringLiteral("GET"), feedPath, [this](const Request &) { return Response::json(feed()); });
}

QByteArray FakeUpdateServer::feed() const
{
    QMutexLocker guard(&m_lock);
    QByteArray out = "{\"versions\":[";
    for (int i = 0; i < m_items.size(); ++i) {
        // Two items A and B give {"versions":[A,B]}, and an empty list gives {"versions":[]}.
        if (i)
            out += ',';
        out += m_items[i];
    }
    return out + "]}";
}

void FakeUpdateServer::clearFeed()
{
    QMutexLocker guard(&m_lock);
    // Only the listing is emptied; the archive routes registered by publish are not touched here.
    m_items.clear();
}

void FakeUpdateServer::publish(const Published &version)
{
    const QString path = QStringLiteral("/archives/Quorvanta-") + version.version + QStringLiteral(".tar.gz");
    Response response = Response::text(version.served.value_or(version.archive));
    response.contentType = "application/gzip";
    response.stream = version.stream;
    if (version.stream && version.declaredSize)
        response.streamLength = *version.declaredSize;
    on(QStringLiteral("GET"), path, response);

    // Size and hash describe `archive`, not `served`: a 1000-byte archive served as 400 bytes is
    // still listed with 1000 and the full hash, so the download disagrees with the feed.
    const qint64 size = version.declaredSize.value_or(version.archive.size());
    const QByteArray hash = version.sha256.value_or(sha256(version.archive));
    // The signature covers the listed size and hash even when a test overrides them, while
    // signedVersion and signedBuild change only what is signed: version 2.0 with signedVersion 1.9
    // is listed as 2.0 over a signature for 1.9.
    const QByteArray signature = version.signature.value_or(signUpdate(
        version.signedVersion.value_or(version.version), version.signedBuild.value_or(version.build), size, hash));
    QJsonObject item;
    item.insert(QStringLiteral("version"), version.version);
    item.insert(QStringLiteral("build"), version.build);
    item.insert(QStringLiteral("url"), version.url.value_or(url(path).toString()));
    item.insert(QStringLiteral("size"), size);
    item.insert(QStringLiteral("sha256"), QString::fromLatin1(hash.toHex()));
    item.insert(QStringLiteral("notes"), version.notes);
    item.insert(QStringLiteral("signature"), QString::fromLatin1(signature.toBase64()));
    // The archive route is registered before the item is listed, so a client never reads of a
    // version whose address is not set up yet.
    QMutexLocker guard(&m_lock);
    m_items.append(QJsonDocument(item).toJson(QJsonDocument::Compact));
}

QByteArray FakeUpdateServer::archive(const QList<Entry> &entries)
{
    struct archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // libarchive does not grow this buffer, so the whole compressed archive has to fit in 4 MiB;
    // larger downloads go through Published::stream.
    QByteArray buffer(4 * 1024 * 1024, '\0');
    size_t used = 0;
    if (archive_write_open_memory(writer, buffer.data(), static_cast<size_t>(buffer.size()), &used) != ARCHIVE_OK)
        throw std::runtime_error("archive not opened");
    for (const Entry &e : entries) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.toUtf8().constData());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        archive_entry_set_mtime(entry, 1767225600, 0);
        switch (e.type) {
        case Entry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The tar header carries the size and precedes the data, so the size has to be known
            // before the header is written.
            archive_entry_set_size(entry, e.content.size());
            break;
        case Entry::Type::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.toUtf8().constData());
            break;
        case Entry::Type::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.target.toUtf8().constData());
            break;
        case Entry::Type::device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer));
        if (e.type == Entry::Type::file && !e.content.isEmpty())
            archive_write_data(writer, e.content.constData(), static_cast<size_t>(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the last compressed bytes and brings `used` to its final value, so the
    // buffer is trimmed only afterwards.
    archive_write_close(writer);
    archive_write_free(writer);
    buffer.resize(static_cast<qsizetype>(used));
    return buffer;
}

QByteArray FakeUpdateServer::programScript(const QString &version, qint64 build, const QByteArray &body)
{
    // The version line stands inside single quotes in the shell, so it must not contain one. A
    // body of "exit 3\n" makes a start without --version as its first argument exit with 3.
    return "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '"
        + UpdateInstaller::versionLine(version, build).toUtf8() + "'; exit 0; fi\n" + body;
}

QList<FakeUpdateServer::Entry> FakeUpdateServer::bundleEntries(const QString &version, qint64 build, const QString &top)
{
    // With top "Quorvanta" the paths begin "Quorvanta/bin"; with an empty top they begin "bin" and
    // no enclosing folder entry is added.
    const QString root = top.isEmpty() ? QString() : top + QLatin1Char('/');
    QList<Entry> entries;
    if (!top.isEmpty())
        entries.append({top, {}, Entry::Type::folder, 0755, {}});
    entries.append({root + QStringLiteral("bin"), {}, Entry::Type::folder, 0755, {}});
    entries.append({root + QStringLiteral("bin/quorvanta"), programScript(version, build), Entry::Type::file, 0755, {}});
    entries.append({root + QStringLiteral("quorvanta.bundle"), "", Entry::Type::file, 0644, {}});
    entries.append({root + QStringLiteral("share"), {}, Entry::Type::folder, 0755, {}});
    entries.append({root + QStringLiteral("share/version"), version.toUtf8(), Entry::Type::file, 0644, {}});
    return entries;
}

QByteArray FakeUpdateServer::bundleArchive(const QString &version, qint64 build, const QString &top)
{
    return archive(bundleEntries(version, build, top));
}

} // namespace QuorvantaTest
