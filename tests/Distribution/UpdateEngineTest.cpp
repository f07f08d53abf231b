// The update engine against the fake update server: a good update replaces
// the bundle (keeping the old one until the new one has started) and
// relaunches; every refusal is logged and leaves the installed bundle as it
// was with nothing beside it.
#include "UpdateTestRig.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeUpdateServer.h"

#include "Distribution/UpdateError.h"
#include "Distribution/UpdateFeed.h"
#include "Support/DecodingError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace QuorvantaTest;
using Entry = FakeUpdateServer::Entry;
using Phase = Updater::UserCheck::Phase;

namespace {

// One server for the whole program (stopping a server waits for the
// session's kept-alive connections); each rig starts from an empty feed.
FakeUpdateServer &sharedServer()
{
    // Allocated and never deleted, because a plain static would be destroyed at exit and wait for
    // those connections. The feed and the request counts are shared by the tests, so two rigs
    // alive at once would empty each other's feed.
    static FakeUpdateServer *server = new FakeUpdateServer;
    return *server;
}

// Ties an installed bundle of version 1.0 to the shared server and an updater. The order matters:
// a test publishes, may then change bundle, currentBuild or startTimeout, and calls start() last,
// because config() copies those values into the engine's settings at that moment.
struct EngineRig : UpdateRig {
    // In the initializers the parameter hides the member of the same name. That is needed: bundle
    // is built before the member folder, which is not constructed yet at that point.
    explicit EngineRig(const QString &folder = QStringLiteral("apps"))
        : bundle(makeBundle(folder + QStringLiteral("/Quorvanta"), "1.0")), folder(dir.filePath(folder))
    {
        server.clearFeed();
        server.clearRequests();
    }
    FakeUpdateServer &server = sharedServer();
    QString bundle;
    QString folder;
    qint64 currentBuild = 1;
    std::chrono::milliseconds startTimeout{20000};
    // Declared last, so it is destroyed before the other members of this struct.
    std::unique_ptr<TestUpdater> updater;

    // An empty feed address stands for the shared server's feed; a test passes another one to see
    // it refused.
    UpdateEngine::Config config(QUrl feed = {})
    {
        UpdateEngine::Config c;
        c.feed = feed.isEmpty() ? server.feedURL() : feed;
        c.publicKey = server.publicKey();
        c.bundlePath = bundle;
        c.currentBuild = currentBuild;
        // Accepts plain http from this machine only; the cases below with http to another host
        // still have to fail.
        c.allowLoopbackHttp = true;
        // Deletes at once, so besideBundle() no longer sees the folder when discard returns.
        c.discard = [](const QString &path) { QDir(path).removeRecursively(); };
        c.startTimeout = startTimeout;
        return c;
    }

    // Scheduled checks are off unless asked for, so that a test's own call is what begins a check.
    // A second call replaces the earlier updater.
    TestUpdater &start(QUrl feed = {}, bool scheduledChecks = false)
    {
        auto d = deps();
        d.scheduledChecks = scheduledChecks;
        updater = std::make_unique<TestUpdater>(std::move(d));
        updater->startEngine(std::make_shared<UpdateEngine>(config(feed)));
        return *updater;
    }

    // "Check for Updates…" and, when an update is offered, "Install and Relaunch".
    void checkAndInstall()
    {
        updater->checkForUpdates();
        // This relies on checkForUpdates() setting the phase to checking before it returns;
        // otherwise the wait would end at once. An ASSERT leaves only this function, not the
        // calling test, which goes on to its own checks after a timeout.
        ASSERT_TRUE(spinUntil([&] { return updater->userCheck().phase != Phase::checking; }));
        // A check that fails or finds nothing has no update to install; the caller reads the phase
        // itself.
        if (updater->userCheck().phase != Phase::available)
            return;
        updater->installFromUserCheck();
        // Success and refusal both end with an inactive updater, so the caller must still tell
        // them apart.
        ASSERT_TRUE(spinUntil([&] { return !updater->isActive(); }));
    }

    // Read from disk at each call, so it follows a swap. A missing file gives an empty array,
    // which equals no expected version, so a bundle lost on the way shows up as a failed
    // comparison.
    QByteArray installedVersion() const { return QFileInfo(bundle + QStringLiteral("/share/version")).exists()
                                                     ? readFile(bundle + QStringLiteral("/share/version"))
                                                     : QByteArray(); }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Everything in the folder that holds the bundle, hidden names included.
    QStringList besideBundle() const
    {
        // Without QDir::Hidden, .Quorvanta.staged and .Quorvanta.previous would go unnoticed.
        // Sorting by name gives a fixed order, so tests can compare whole lists.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The archive holds the same version and build as its feed item; tests that need the two to
    // differ fill in a Published themselves. Calls add up: earlier items stay in the feed until
    // clearFeed().
    void publish(const QString &version, qint64 build, const QString &notes = {})
    {
        server.publish({version, build, FakeUpdateServer::bundleArchive(version, build), notes});
    }
};

TEST(UpdateEngine, InstallsASignedUpdateKeepingTheOldBundleUntilTheNewOneHasStarted)
{
    EngineRig rig;
    CapturedLog log;
    rig.publish(QStringLiteral("2.0"), 2, QStringLiteral("Faster briefs."));
    rig.start();
    rig.updater->checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return rig.updater->userCheck().phase == Phase::available; }));
    EXPECT_EQ(rig.updater->userCheck().version, QStringLiteral("2.0"));
    EXPECT_EQ(rig.updater->userCheck().notes, QStringLiteral("Faster briefs."));
    // The same find shows in two places, the user's own check and the updater's general status,
    // and both must name the version.
    EXPECT_EQ(rig.updater->status(), Updater::Status::available(QStringLiteral("2.0")));

    rig.updater->installFromUserCheck();
    ASSERT_TRUE(spinUntil([&] { return rig.relaunches->quits == 1; }));
    EXPECT_EQ(rig.installedVersion(), QByteArray("2.0"));
    // The old bundle stays beside the new one, and its program finishes the update.
    EXPECT_EQ(rig.besideBundle(), QStringList({QStringLiteral(".Quorvanta.previous"), QStringLiteral("Quorvanta")}));
    EXPECT_EQ(EngineRig::readFile(rig.folder + QStringLiteral("/.Quorvanta.previous/share/version")), QByteArray("1.0"));
    ASSERT_EQ(rig.relaunches->started.size(), 1);
    // The expected command is the old bundle's program followed by the finish arguments for the
    // bundle path, this process's id and the new build 2. The rig records a start as one string
    // joined by spaces, hence the join.
    EXPECT_EQ(rig.relaunches->started.first(),
              (QStringList{rig.folder + QStringLiteral("/.Quorvanta.previous/bin/quorvanta")}
               + UpdateEngine::finishArguments(rig.bundle, ::getpid(), 2))
                  .join(QLatin1Char(' ')));
    log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.downloading")).size(), 1u);
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.installing")).size(), 1u);
    EXPECT_TRUE(log.withEvent(QStringLiteral("updater.failed")).empty());

    // The new program's start removes the old bundle.
    UpdateEngine(rig.config()).cleanLeftovers();
    // The updater left .Quorvanta.previous in place; a new engine with the same bundle path finds
    // and removes it without knowing of the earlier install.
    EXPECT_EQ(rig.besideBundle(), QStringList{QStringLiteral("Quorvanta")});
}

TEST(UpdateEngine, DownloadsInTheBackgroundAndInstallsAtTheFirstFreePoll)
{
    EngineRig rig;
    CapturedLog log;
    rig.publish(QStringLiteral("2.0"), 2);
    rig.publish(QStringLiteral("2.1"), 3);
    rig.start({}, true);
    rig.updater->setAutomaticallyDownloads(true);
    // The updater's callback captures this variable by reference, so resetting it later frees the
    // install without another call to the updater.
    std::optional<UpdateTiming::Blocker> blocker = UpdateTiming::Blocker::meeting;
    rig.updater->setRestartBlocker([&] { return blocker; });

    // Advancing the rig's clock triggers the check, but the download still takes real time, hence
    // the wait after it.
    rig.clock->advance(Updater::firstScheduledCheck);
    ASSERT_TRUE(spinUntil([&] { return rig.updater->status().kind == Updater::Status::Kind::ready; }));
    EXPECT_EQ(rig.updater->status(), Updater::Status::ready(QStringLiteral("2.1")));
    // Ready means that the unpacked bundle already lies beside the installed one. Build 3 was
    // chosen over build 2, which is in the feed as well.
    EXPECT_TRUE(UpdateInstaller::isBundle(UpdateInstaller(rig.bundle).stagedPath()));

    // The first poll meets the blocker and leaves 1.0 in place. After the reset the next poll
    // installs before advance() returns, so no wait is needed there.
    rig.clock->advance(Updater::installPollInterval);
    EXPECT_EQ(rig.installedVersion(), QByteArray("1.0"));
    blocker.reset();
    rig.clock->advance(Updater::installPollInterval);
    EXPECT_EQ(rig.installedVersion(), QByteArray("2.1"));
    EXPECT_EQ(rig.relaunches->quits, 1);
    log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.ready")).size(), 1u);
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.installing_when_free")).size(), 1u);
}

TEST(UpdateEngine, UpdatesABundleWhoseFolderIsReachedThroughALink)
{
    // /home -> /data/home: the bundle's own path goes through the link.
    TempDir base;
    QDir().mkpath(base.filePath(QStringLiteral("data/home/ann")));
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("data/home")), base.filePath(QStringLiteral("home"))));
    EngineRig rig;
    QList<Entry> entries = FakeUpdateServer::bundleEntries(QStringLiteral("2.0"), 2);
    // This link resolves to a path below data/home, while the bundle's path goes through home.
    // Compared without resolving both, a link that stays inside would look as if it led out.
    entries += {QStringLiteral("Quorvanta/share/current"), {}, Entry::Type::symlink, 0777, QStringLiteral("version")};
    rig.server.publish({QStringLiteral("2.0"), 2, FakeUpdateServer::archive(entries), {}});
    const QString linked = base.filePath(QStringLiteral("home/ann/Quorvanta"));
    // The rig made its bundle in its own folder, so it is moved to the real place behind the link.
    // The rig's two paths then go through the link, and both must be set before start() copies the
    // bundle path.
    ASSERT_TRUE(QDir().rename(rig.bundle, base.filePath(QStringLiteral("data/home/ann/Quorvanta"))));
    rig.bundle = linked;
    rig.folder = base.filePath(QStringLiteral("home/ann"));
    rig.start();
    rig.checkAndInstall();
    ASSERT_EQ(rig.relaunches->quits, 1) << rig.updater->userCheck().error.toStdString();
    EXPECT_EQ(EngineRig::readFile(linked + QStringLiteral("/share/current")), QByteArray("2.0"));
}

TEST(UpdateEngine, StreamsTheArchiveToAnOwnerOnlyFileWhileItArrives)
{
    EngineRig rig;
    // A large file in the archive so that the body comes in many pieces.
    QList<Entry> entries = FakeUpdateServer::bundleEntries(QStringLiteral("2.0"), 2);
    // Three MiB of zeros would compress to a few kilobytes and fit in one chunk; the changing
    // values set below keep more of the size in the archive.
    QByteArray noise(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) ^ (i >> 9));
    entries += {QStringLiteral("Quorvanta/share/data"), noise, Entry::Type::file, 0644, {}};
    const QByteArray archive = FakeUpdateServer::archive(entries);
    // The path follows from the bundle's path, so a separate installer object names the file the
    // engine will write.
    const QString partial = UpdateInstaller(rig.bundle).downloadPath();

    // The server sends half, waits for the half to be on disk, then the rest.
    struct Seen {
        // Atomic, because the stream callback may run on another thread than the test that reads
        // the values at the end.
        std::atomic<qint64> size{0};
        std::atomic<int> mode{0};
    };
    // Shared ownership, because the server outlives the test and may hold the callback longer than
    // these locals exist.
    auto seen = std::make_shared<Seen>();
    auto sent = std::make_shared<qsizetype>(0);
    FakeUpdateServer::Published published{QStringLiteral("2.0"), 2, archive, {}};
    // Each call fills one chunk and returns true; false ends the body. The position is kept in
    // sent, since the callback is called anew for each piece.
    published.stream = [archive, sent, seen, partial](QByteArray &chunk) {
        if (*sent >= archive.size())
            return false;
        // Exactly half is reached once, because the chunk size below never lets a piece cross the
        // middle.
        if (*sent == archive.size() / 2) {
            // At most 200 looks of 10 ms each, about two seconds. After that the rest is sent
            // anyway, so a client that writes nothing to disk fails the size check and does not
            // hang the test.
            for (int i = 0; i < 200 && seen->size < archive.size() / 2; ++i) {
                struct stat info {};
                if (::stat(QFile::encodeName(partial).constData(), &info) == 0) {
                    seen->size = info.st_size;
                    seen->mode = int(info.st_mode & 07777);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Room up to the next stop, the middle or the end. For 200000 bytes the pieces are 65536
        // and 34464, which makes 100000, then the pause, then 65536 and 34464 again.
        const qsizetype room = *sent < archive.size() / 2 ? archive.size() / 2 - *sent : archive.size() - *sent;
        chunk = archive.mid(*sent, std::min<qsizetype>(room, 64 * 1024));
        *sent += chunk.size();
        return true;
    };
    rig.server.publish(published);
    rig.start();
    rig.checkAndInstall();
    EXPECT_EQ(rig.relaunches->quits, 1) << rig.updater->userCheck().error.toStdString();
    // All of the first half was on disk before the second was sent, so the body is not gathered in
    // memory first.
    EXPECT_EQ(seen->size.load(), archive.size() / 2);
    // Measured while the download is under way, so the file must be owner-only from the start and
    // not just when it is complete.
    EXPECT_EQ(seen->mode.load(), 0600);
    EXPECT_FALSE(QFileInfo::exists(partial));
}

// One faulty update and the kind it must be refused as. publish receives the whole rig before
// start(), so a case can change settings such as the timeout as well as the feed.
struct Refusal {
    const char *name;
    UpdateError::Kind kind;
    std::function<void(EngineRig &)> publish;
    bool httpFeed = false;
};

// The extra entries follow a complete, valid bundle. The refusal is therefore due to them, and it
// may come after good files were already unpacked.
QByteArray withEntries(const QList<Entry> &extra)
{
    return FakeUpdateServer::archive(FakeUpdateServer::bundleEntries(QStringLiteral("2.0"), 2) + extra);
}

// Only the program's content changes, so signature, paths and marker still pass and the failure
// comes from running the script.
QByteArray withProgram(const QByteArray &script)
{
    QList<Entry> entries = FakeUpdateServer::bundleEntries(QStringLiteral("2.0"), 2);
    for (Entry &e : entries)
        if (e.path.endsWith(QStringLiteral("bin/quorvanta")))
            e.content = script;
    return FakeUpdateServer::archive(entries);
}

TEST(UpdateEngine, RefusesEveryUnsafeDamagedOrUnstartableUpdateAndLeavesTheBundleAsItWas)
{
    const QByteArray good = FakeUpdateServer::bundleArchive(QStringLiteral("2.0"), 2);
    const auto publish = [](EngineRig &rig, FakeUpdateServer::Published p) { rig.server.publish(p); };
    // Published is filled by position: version, build, archive, notes, declared size, signature,
    // served bytes, archive address. Where one of the last four is left out or nullopt, the server
    // uses values that fit the archive, so a case states only what it falsifies.
    const QList<Refusal> cases = {
        {"bad signature", UpdateError::Kind::badSignature,
         [&](EngineRig &rig) {
             QByteArray signature = rig.server.signUpdate(QStringLiteral("2.0"), 2, good.size(), FakeUpdateServer::sha256(good));
             // One flipped bit keeps the length right, so the item still passes the feed's length
             // check and fails only when the signature is verified.
             signature[10] = char(signature[10] ^ 0x01);
             publish(rig, {QStringLiteral("2.0"), 2, good, {}, std::nullopt, signature});
         }},
        {"signed by another key", UpdateError::Kind::badSignature,
         [&](EngineRig &rig) {
             FakeUpdateServer other;
             // Version, build, size and hash are the true ones; only the key behind the signature
             // differs.
             publish(rig, {QStringLiteral("2.0"), 2, good, {}, std::nullopt,
                           other.signUpdate(QStringLiteral("2.0"), 2, good.size(), FakeUpdateServer::sha256(good))});
         }},
        // A genuine older archive offered under a newer build or version.
        {"a build raised without a new signature", UpdateError::Kind::badSignature,
         [&](EngineRig &rig) {
             // The feed says build 5 while the signature was made for build 2. It is refused only
             // because the build is part of the signed text, and the next case shows the same for
             // the version.
             FakeUpdateServer::Published p{QStringLiteral("2.0"), 5, good, {}};
             p.signedBuild = 2;
             publish(rig, p);
         }},
        {"a version renamed without a new signature", UpdateError::Kind::badSignature,
         [&](EngineRig &rig) {
             FakeUpdateServer::Published p{QStringLiteral("3.0"), 2, good, {}};
             p.signedVersion = QStringLiteral("2.0");
             publish(rig, p);
         }},
        {"other bytes than the ones signed", UpdateError::Kind::badSignature,
         [&](EngineRig &rig) {
             QByteArray other = good;
             // The length stays as declared, so only the hash of the received bytes can reveal the
             // change.
             other[other.size() / 2] = char(other[other.size() / 2] ^ 0x20);
             publish(rig, {QStringLiteral("2.0"), 2, good, {}, std::nullopt, std::nullopt, other});
         }},
        {"truncated download", UpdateError::Kind::truncated,
         [&](EngineRig &rig) {
             // The feed declares the full size and the body stops halfway, so the download itself
             // is short. In the next case the download is complete and correctly signed, and the
             // archive inside it ends too early.
             publish(rig, {QStringLiteral("2.0"), 2, good, {}, std::nullopt, std::nullopt, good.left(good.size() / 2)});
         }},
        {"truncated archive, signed as it is", UpdateError::Kind::truncated,
         [&](EngineRig &rig) { publish(rig, {QStringLiteral("2.0"), 2, good.left(good.size() - 40), {}}); }},
        {"larger than declared", UpdateError::Kind::tooLarge,
         [&](EngineRig &rig) { publish(rig, {QStringLiteral("2.0"), 2, good, {}, good.size() - 16}); }},
        {"a ../ path", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             // Quorvanta/../.. is the parent of the unpack folder, so the file would land outside
             // it.
             publish(rig, {QStringLiteral("2.0"), 2,
                           withEntries({{QStringLiteral("Quorvanta/../../escaped"), "x", Entry::Type::file, 0644, {}}}), {}});
         }},
        {"an absolute path", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             // The absolute path points into the rig's temporary folder, so a file written there
             // by mistake is found by the check below and removed with the folder.
             const QString target = rig.dir.filePath(QStringLiteral("absolute-escape"));
             publish(rig, {QStringLiteral("2.0"), 2, withEntries({{target, "x", Entry::Type::file, 0644, {}}}), {}});
         }},
        {"a link beside the bundle", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             // Seen from Quorvanta/share, ../.. is the folder that holds the bundle, so the link
             // leaves the bundle without being absolute.
             publish(rig, {QStringLiteral("2.0"), 2,
                           withEntries({{QStringLiteral("Quorvanta/share/up"), {}, Entry::Type::symlink, 0777, QStringLiteral("../..")}}),
                           {}});
         }},
        {"a hard link out of the bundle", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             publish(rig, {QStringLiteral("2.0"), 2,
                           withEntries({{QStringLiteral("Quorvanta/share/passwd"), {}, Entry::Type::hardlink, 0644,
                                         QStringLiteral("/etc/passwd")}}),
                           {}});
         }},
        {"a device file", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             publish(rig, {QStringLiteral("2.0"), 2,
                           withEntries({{QStringLiteral("Quorvanta/share/null"), {}, Entry::Type::device, 0666, {}}}), {}});
         }},
        {"no marker in the new bundle", UpdateError::Kind::notABundle,
         [&](EngineRig &rig) {
             QList<Entry> entries = FakeUpdateServer::bundleEntries(QStringLiteral("2.0"), 2);
             entries.removeIf([](const Entry &e) { return e.path.endsWith(QStringLiteral("quorvanta.bundle")); });
             publish(rig, {QStringLiteral("2.0"), 2, FakeUpdateServer::archive(entries), {}});
         }},
        // Built against other libraries: the new program does not start here.
        {"a program that does not start", UpdateError::Kind::doesNotStart,
         [&](EngineRig &rig) {
             // The dynamic linker also ends with status 127 when it cannot find a library, so the
             // script acts like such a program.
             publish(rig, {QStringLiteral("2.0"), 2, withProgram("#!/bin/sh\necho 'missing library' >&2\nexit 127\n"), {}});
         }},
        {"a program that never answers", UpdateError::Kind::doesNotStart,
         [&](EngineRig &rig) {
             // Set before start(), which passes it on. The script sleeps for 30 s, well past the
             // 1.5 s allowed, and exec turns the shell itself into the sleep, so ending that one
             // process leaves no child behind.
             rig.startTimeout = std::chrono::milliseconds(1500);
             publish(rig, {QStringLiteral("2.0"), 2, withProgram("#!/bin/sh\nexec sleep 30\n"), {}});
         }},
        {"a program of another build than the one signed", UpdateError::Kind::versionMismatch,
         [&](EngineRig &rig) {
             // Feed and signature agree on build 2 and the archive is intact, but the bundle
             // inside is build 1. Only a comparison with the unpacked bundle finds this.
             publish(rig, {QStringLiteral("2.0"), 2, FakeUpdateServer::bundleArchive(QStringLiteral("2.0"), 1), {}});
         }},
        {"an archive address over http", UpdateError::Kind::insecureAddress,
         [&](EngineRig &rig) {
             publish(rig, {QStringLiteral("2.0"), 2, good, {}, std::nullopt, std::nullopt, std::nullopt,
                           QStringLiteral("http://updates.example.com/Quorvanta-2.0.tar.gz")});
         }},
        {"a feed over http", UpdateError::Kind::insecureAddress,
         [&](EngineRig &rig) { publish(rig, {QStringLiteral("2.0"), 2, good, {}}); }, true},
    };

    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        CapturedLog log;
        c.publish(rig);
        // Plain http to another machine is never accepted, not even in tests.
        rig.start(c.httpFeed ? QUrl(QStringLiteral("http://updates.example.com/feed.json")) : QUrl());
        rig.checkAndInstall();

        EXPECT_EQ(rig.updater->userCheck().phase, Phase::failed);
        // The comma operator flushes the log first and then yields the events, so the result can
        // be const.
        const auto failures = (log.flushed(), log.withEvent(QStringLiteral("updater.failed")));
        // Exactly one event: a refusal must be neither silent nor reported twice. It also guards
        // the access to failures[0] below.
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].fields->value(QStringLiteral("error.type")), QStringLiteral("QuorvantaKit.UpdateError"));
        EXPECT_EQ(failures[0].fields->value(QStringLiteral("update.refused")), UpdateError::rawValue(c.kind));
        EXPECT_EQ(rig.installedVersion(), QByteArray("1.0"));
        EXPECT_TRUE(UpdateInstaller::isBundle(rig.bundle));
        // The download, the unpack folder and the staged bundle must all be gone, hidden names
        // included.
        EXPECT_EQ(rig.besideBundle(), QStringList{QStringLiteral("Quorvanta")});
        EXPECT_FALSE(QFileInfo::exists(rig.dir.filePath(QStringLiteral("absolute-escape"))));
        EXPECT_FALSE(QFileInfo::exists(rig.dir.filePath(QStringLiteral("escaped"))));
        EXPECT_TRUE(rig.relaunches->started.isEmpty());
        if (c.httpFeed) {
            // The feed address was refused outright, with no fallback to the server that the rig
            // would otherwise use.
            EXPECT_EQ(rig.server.count(FakeUpdateServer::feedPath), 0);
        }
    }
}

TEST(UpdateEngine, OffersOnlyNewerSignedBuildsAndNeverOneThatWasPutBack)
{
    struct Case {
        const char *name;
        qint64 running;
        // A build that was put back after it failed to start. 0 means none, which is free for this
        // use because the feed parser rejects build 0.
        qint64 refused;
        std::vector<qint64> published; // builds, each version "1.<build>"
        std::optional<qint64> offered;
    };
    // In the first case 5 wins although it is neither first nor last in the feed. In the last case
    // 5 is the highest again but is refused, and the choice falls to 3 rather than to nothing.
    const Case cases[] = {
        {"the newest of several", 2, 0, {3, 5, 4}, 5},
        // A downgrade, and the running build's own archive offered again.
        {"only older builds", 5, 0, {3, 4}, std::nullopt},
        {"the running build again", 5, 0, {5}, std::nullopt},
        {"a build that did not start here", 2, 5, {3, 5}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        for (qint64 build : c.published) {
            const QString version = QStringLiteral("1.%1").arg(build);
            rig.server.publish({version, build, FakeUpdateServer::bundleArchive(version, build), {}});
        }
        // The rig's own settings say build 1 is running, so each case puts its numbers into a copy
        // of them.
        UpdateEngine::Config config = rig.config();
        config.currentBuild = c.running;
        config.refusedBuild = c.refused;
        UpdateEngine engine(config);
        const auto item = await(engine.check());
        EXPECT_EQ(item ? std::optional(item->build) : std::nullopt, c.offered);
    }

    // An old item handed to the engine directly is refused before anything is fetched.
    EngineRig rig;
    rig.server.publish({QStringLiteral("1.1"), 1, FakeUpdateServer::bundleArchive(QStringLiteral("1.1"), 1), {}});
    UpdateEngine::Config config = rig.config();
    // With build 0 running, build 1 counts as newer, which is how the test gets a genuine signed
    // item. Once currentBuild is 1, the same item is old.
    config.currentBuild = 0;
    const auto old = await(UpdateEngine(config).check());
    ASSERT_TRUE(old.has_value());
    config.currentBuild = 1;
    UpdateEngine engine(config);
    try {
        await(engine.prepare(*old));
        ADD_FAILURE() << "an old build was prepared";
    } catch (const UpdateError &error) {
        EXPECT_EQ(error.kind(), UpdateError::Kind::notNewer);
    }
    // The build is compared before the download, so the archive was never requested.
    EXPECT_EQ(rig.server.count(QStringLiteral("/archives/Quorvanta-1.1.tar.gz")), 0);
}

// Turns the outcome into text, so that a failed comparison prints the kind of refusal. Other
// exceptions are not caught and fail the test.
QString refusal(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UpdateError &error) {
        return UpdateError::rawValue(error.kind());
    }
    return QStringLiteral("(none)");
}

// In a folder every user may write, another user could rename the staged
// bundle aside once it has answered --version and put their own in its
// place. Such a folder takes no update (one with the sticky bit, which keeps
// others off entries they do not own, does), and the swap takes only the
// staged folder that was checked.
TEST(UpdateEngine, InstallsOnlyWhatWasCheckedAndNothingInAFolderOthersMayWrite)
{
    {
        EngineRig rig;
        rig.publish(QStringLiteral("2.0"), 2);
        const QByteArray folder = QFile::encodeName(rig.folder);
        ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
        UpdateEngine engine(rig.config());
        const auto item = await(engine.check());
        ASSERT_TRUE(item);
        EXPECT_EQ(refusal([&] { await(engine.prepare(*item)); }), "open_to_others");
        // The folder's mode is judged before anything is put beside the bundle, so the refusal has
        // nothing to clean up.
        EXPECT_EQ(rig.besideBundle(), QStringList{QStringLiteral("Quorvanta")});

        ASSERT_EQ(::chmod(folder.constData(), 01777), 0);
        // The same engine and item work once the mode is right: a refusal leaves nothing behind in
        // the engine that blocks a later try.
        EXPECT_EQ(refusal([&] { await(engine.prepare(*item)); }), "(none)");
        EXPECT_TRUE(engine.isPrepared());
    }

    // The first rig has ended with its block, so this one can clear the shared feed without
    // disturbing it.
    EngineRig rig;
    rig.publish(QStringLiteral("2.0"), 2);
    UpdateEngine engine(rig.config());
    const auto item = await(engine.check());
    ASSERT_TRUE(item);
    await(engine.prepare(*item));
    ASSERT_TRUE(QDir().rename(rig.folder + QStringLiteral("/.Quorvanta.staged"), rig.folder + QStringLiteral("/aside")));
    // The replacement is a complete bundle under the expected name, so neither its name nor its
    // form gives it away; install() must recognise the very folder it prepared.
    rig.makeBundle(QStringLiteral("apps/.Quorvanta.staged"), "6.6.6");
    EXPECT_EQ(refusal([&] { engine.install(rig.deps().relaunch); }), "not_a_bundle");
    EXPECT_EQ(rig.installedVersion(), QByteArray("1.0"));
    EXPECT_EQ(rig.relaunches->quits, 0);
    EXPECT_TRUE(rig.relaunches->started.isEmpty());
}

// Two sessions run the same bundle: the staging beside it is one process's
// at a time, so neither can replace or install what the other staged (under
// its own build number), nor clean it away at its start.
TEST(UpdateEngine, StagingBesideTheBundleBelongsToOneProcessAtATime)
{
    EngineRig rig;
    rig.publish(QStringLiteral("2.0"), 2);
    UpdateEngine first(rig.config());
    const auto two = await(first.check());
    ASSERT_TRUE(two);
    await(first.prepare(*two));

    // The other session runs the bundle as its own process, and holds the staging there.
    const QByteArray lock = "exec 9<\"$1\"; flock -n 9 || exit 3; echo held; exec sleep 30";
    QProcess other;
    // After -c and the script, the shell takes the next word as $0, so the bundle's path arrives
    // as $1.
    other.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(lock), QStringLiteral("sh"), rig.bundle});
    ASSERT_TRUE(other.waitForStarted());
    other.waitForFinished(3000);
    // Held by this process already: the other one cannot take it.
    EXPECT_EQ(other.exitCode(), 3);

    rig.publish(QStringLiteral("3.0"), 3);
    // This engine lives in the same process as the first one and is still kept out: the staging
    // belongs to the engine that prepared it.
    UpdateEngine second(rig.config());
    const auto three = await(second.check());
    ASSERT_TRUE(three);
    EXPECT_EQ(refusal([&] { await(second.prepare(*three)); }), "in_use");
    // Returns without an exception and without touching the other engine's staging, which must
    // still be installable afterwards.
    second.cleanLeftovers();
    EXPECT_TRUE(first.isPrepared());
    first.install(rig.deps().relaunch);
    EXPECT_EQ(rig.installedVersion(), QByteArray("2.0"));
    ASSERT_EQ(rig.relaunches->started.size(), 1);
    // The finish arguments end with the build number. It must be 2, the one the first engine
    // staged, although the feed offers 3 by now.
    EXPECT_TRUE(rig.relaunches->started.first().endsWith(QStringLiteral(" 2")));
}

TEST(UpdateFeed, ReadsVersionsStrictlyAndPicksTheHighestNewerBuild)
{
    // Filler of the right length is enough: parse() checks that the signature has 64 bytes and the
    // hash 32, but it does not verify the signature.
    const QByteArray signature = QByteArray(64, 'a').toBase64();
    const QByteArray hash = QByteArray(32, 'h').toHex();
    const auto item = [&](const char *version, int build, const char *url, qint64 size = 10, QByteArray sig = {},
                          QByteArray sha = {}) {
        // QString::arg fills the lowest number left, not the next one in the text. The signature
        // is therefore the fifth argument and the hash the sixth, although %6 stands before %5.
        return QStringLiteral(R"({"version":"%1","build":%2,"url":"%3","size":%4,"sha256":"%6","notes":"n","signature":"%5"})")
            .arg(QString::fromUtf8(version))
            .arg(build)
            .arg(QString::fromUtf8(url))
            .arg(size)
            .arg(QString::fromLatin1(sig.isEmpty() ? signature : sig))
            .arg(QString::fromLatin1(sha.isEmpty() ? hash : sha))
            .toUtf8();
    };
    const QByteArray feed = "{\"versions\":[" + item("1.1", 11, "https://u.example/a.tar.gz") + ","
                            + item("1.3", 13, "https://u.example/c.tar.gz") + ","
                            + item("1.2", 12, "https://u.example/b.tar.gz") + "]}";
    const UpdateFeed parsed = UpdateFeed::parse(feed);
    ASSERT_EQ(parsed.items.size(), 3u);
    // The feed lists builds 11, 13 and 12, so taking the first or the last newer item would not
    // give the same result.
    EXPECT_EQ(parsed.newestAfter(11)->version, QStringLiteral("1.3"));
    EXPECT_FALSE(parsed.newestAfter(13).has_value());
    // The hash is kept as raw bytes, decoded from the 64 hex digits in the feed.
    EXPECT_EQ(parsed.items[0].sha256, QByteArray(32, 'h'));

    struct Bad {
        const char *name;
        QByteArray json;
        // Selects the expected exception: true for UpdateError with insecureAddress, false for
        // DecodingError.
        bool insecure;
    };
    // The sample items break one rule each. Sixty-four times z has the length of a hash but no hex
    // digit, and the doubled backslash reaches the parser as the JSON escape for a line break. A
    // relative address counts as malformed, http and ftp as insecure.
    const Bad bad[] = {
        {"not JSON", "{", false},
        {"no versions", "{}", false},
        {"zero size", "{\"versions\":[" + item("1", 2, "https://u.example/a", 0) + "]}", false},
        {"over the size limit", "{\"versions\":[" + item("1", 2, "https://u.example/a", UpdateFeed::maxArchiveBytes + 1) + "]}", false},
        {"short signature", "{\"versions\":[" + item("1", 2, "https://u.example/a", 10, QByteArray(63, 'a').toBase64()) + "]}", false},
        {"short hash", "{\"versions\":[" + item("1", 2, "https://u.example/a", 10, {}, QByteArray(31, 'h').toHex()) + "]}", false},
        {"hash not in hex", "{\"versions\":[" + item("1", 2, "https://u.example/a", 10, {}, QByteArray(64, 'z')) + "]}", false},
        // A line break would let a version stand for another line of the signed text.
        {"a version with a line break", "{\"versions\":[" + item("1\\nbuild 9", 2, "https://u.example/a") + "]}", false},
        {"zero build", "{\"versions\":[" + item("1", 0, "https://u.example/a") + "]}", false},
        {"relative address", "{\"versions\":[" + item("1", 2, "/a.tar.gz") + "]}", false},
        {"http address", "{\"versions\":[" + item("1", 2, "http://u.example/a") + "]}", true},
        {"ftp address", "{\"versions\":[" + item("1", 2, "ftp://u.example/a") + "]}", true},
    };
    for (const Bad &b : bad) {
        try {
            // The result is dropped, since only the exception matters; reaching the next line
            // means that the bad feed was accepted.
            UpdateFeed::parse(b.json);
            ADD_FAILURE() << b.name << ": accepted";
        } catch (const UpdateError &error) {
            EXPECT_TRUE(b.insecure) << b.name;
            EXPECT_EQ(error.kind(), UpdateError::Kind::insecureAddress) << b.name;
        } catch (const DecodingError &) {
            EXPECT_FALSE(b.insecure) << b.name;
        }
    }
    // Loopback http only when allowed, and only to this machine.
    EXPECT_TRUE(UpdateFeed::isSecure(QUrl(QStringLiteral("http://127.0.0.1:8080/f")), true));
    EXPECT_FALSE(UpdateFeed::isSecure(QUrl(QStringLiteral("http://127.0.0.1:8080/f")), false));
    // A private network address is still another machine, so the permission for loopback does not
    // cover it.
    EXPECT_FALSE(UpdateFeed::isSecure(QUrl(QStringLiteral("http://10.0.0.1/f")), true));
}

} // namespace
