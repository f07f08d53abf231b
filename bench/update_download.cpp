// The memory an update's download costs: a 256 MB archive (a bundle with one
// large file, as a plain tar) served by the test kit's fake update server,
// checked, downloaded, verified, unpacked and tried by the update engine.
// Reports the process's peak resident memory during the whole update above
// its resident memory before it, and how long it took.
//
// Goal: the peak stays under 64 MB above the app's own (the archive is
// streamed to a file and checked while it arrives, never held whole).
//
//   build/bench/bench_update_download [--megabytes=N]

#include "Distribution/UpdateEngine.h"
#include "Distribution/UpdateSignature.h"
#include "Platform/FreedMemory.h"
#include "Support/Log.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeUpdateServer.h"
#include "testkit/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace QuorvantaTest;

namespace {

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A plain tar of a bundle whose share/blob holds `megabytes` of varied bytes,
// written in pieces.
void writeArchive(const QString &path, int megabytes, const QString &version, qint64 build)
{
    struct archive *writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, QFile::encodeName(path).constData());
    const auto add = [&](const QString &name, const QByteArray &content, int mode, qint64 size) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, mode);
        archive_entry_set_size(entry, size);
        archive_write_header(writer, entry);
        archive_entry_free(entry);
        if (!content.isEmpty())
            archive_write_data(writer, content.constData(), size_t(content.size()));
    };
    add(QStringLiteral("Quorvanta/bin/quorvanta"), FakeUpdateServer::programScript(version, build), 0755,
        FakeUpdateServer::programScript(version, build).size());
    add(QStringLiteral("Quorvanta/quorvanta.bundle"), {}, 0644, 0);
    const qint64 size = qint64(megabytes) * 1024 * 1024;
    add(QStringLiteral("Quorvanta/share/blob"), {}, 0644, size);
    QByteArray piece(1024 * 1024, '\0');
    quint32 state = 2463534242u;
    for (int m = 0; m < megabytes; ++m) {
        for (qsizetype i = 0; i < piece.size(); i += 4) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            std::memcpy(piece.data() + i, &state, 4);
        }
        archive_write_data(writer, piece.constData(), size_t(piece.size()));
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    UpdateSignature::Hash hash;
    QByteArray piece(1024 * 1024, '\0');
    for (qint64 n; (n = file.read(piece.data(), piece.size())) > 0;)
        hash.add(piece.constData(), n);
    return hash.finish();
}

} // namespace

int main(int argc, char **argv)
{
    int megabytes = 256;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--megabytes=", 12) == 0)
            megabytes = std::atoi(argv[i] + 12);
    // The allocator as the app sets it up.
    FreedMemory::tuneAllocator();
    QCoreApplication app(argc, argv);
    Log::markTestProgram();
    QTemporaryDir dir;
    useIsolatedFolders(dir.filePath(QStringLiteral("home")));

    // The installed bundle.
    const QString bundle = dir.filePath(QStringLiteral("apps/Quorvanta"));
    QDir().mkpath(bundle + QStringLiteral("/bin"));
    QFile program(bundle + QStringLiteral("/bin/quorvanta"));
    program.open(QIODevice::WriteOnly);
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile marker(bundle + QStringLiteral("/quorvanta.bundle"));
    marker.open(QIODevice::WriteOnly);
    marker.close();

    const QString archivePath = dir.filePath(QStringLiteral("update.tar"));
    writeArchive(archivePath, megabytes, QStringLiteral("2.0"), 2);
    const qint64 size = QFileInfo(archivePath).size();

    FakeUpdateServer server;
    FakeUpdateServer::Published published{QStringLiteral("2.0"), 2, {}, {}};
    published.declaredSize = size;
    published.sha256 = sha256Of(archivePath);
    auto source = std::make_shared<QFile>(archivePath);
    source->open(QIODevice::ReadOnly);
    published.stream = [source](QByteArray &chunk) {
        chunk = source->read(256 * 1024);
        return !chunk.isEmpty();
    };
    server.publish(published);

    UpdateEngine::Config config;
    config.feed = server.feedURL();
    config.publicKey = server.publicKey();
    config.bundlePath = bundle;
    config.currentBuild = 1;
    config.allowLoopbackHttp = true;
    UpdateEngine engine(config);

    // The peak from here on: the kernel's high-water mark, reset.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const auto item = await(engine.check());
    if (!item) {
        std::fprintf(stderr, "no update offered\n");
        return 2;
    }
    await(engine.prepare(*item), std::chrono::minutes(10));
    const qint64 peak = statusKiB("VmHWM:");
    const double aboveMB = double(peak - before) / 1024.0;
    std::printf("update of %lld MB: %.1f s; resident before %.1f MB, peak %.1f MB, %.1f MB above (goal < 64 MB)\n",
                size / (1024 * 1024), timer.elapsed() / 1000.0, before / 1024.0, peak / 1024.0, aboveMB);
    return aboveMB < 64 ? 0 : 1;
}
