// The update engine against the fake update server: a good update replaces
// the bundle and relaunches; every refusal is logged and leaves the installed
// bundle as it was.
#include "UpdateTestRig.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeUpdateServer.h"

#include "Distribution/UpdateArchive.h"
#include "Distribution/UpdateError.h"
#include "Distribution/UpdateFeed.h"
#include "Support/DecodingError.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using Entry = FakeUpdateServer::Entry;
using Phase = Updater::UserCheck::Phase;

namespace {

// One server for the whole program (stopping a server waits for the
// session's kept-alive connections); each rig starts from an empty feed.
FakeUpdateServer &sharedServer()
{
    static FakeUpdateServer *server = new FakeUpdateServer;
    return *server;
}

struct EngineRig : UpdateRig {
    EngineRig()
    {
        server.clearFeed();
        server.clearRequests();
    }
    FakeUpdateServer &server = sharedServer();
    QString bundle = makeBundle(QStringLiteral("apps/Quorvanta"), "1.0");
    std::unique_ptr<TestUpdater> updater;

    UpdateEngine::Config config(QUrl feed = {})
    {
        UpdateEngine::Config c;
        c.feed = feed.isEmpty() ? server.feedURL() : feed;
        c.publicKey = server.publicKey();
        c.bundlePath = bundle;
        c.currentBuild = 1;
        c.allowLoopbackHttp = true;
        c.discard = [](const QString &path) { QDir(path).removeRecursively(); };
        return c;
    }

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
        ASSERT_TRUE(spinUntil([&] { return updater->userCheck().phase != Phase::checking; }));
        if (updater->userCheck().phase != Phase::available)
            return;
        updater->installFromUserCheck();
        ASSERT_TRUE(spinUntil([&] { return !updater->isActive(); }));
    }

    QByteArray installedVersion() const { return dir.read(QStringLiteral("apps/Quorvanta/share/version")); }

    // Everything in the folder that holds the bundle, hidden names included.
    QStringList besideBundle() const
    {
        return QDir(dir.filePath(QStringLiteral("apps"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST(UpdateEngine, InstallsASignedUpdateInPlaceAndRelaunchesTheNewProgram)
{
    EngineRig rig;
    CapturedLog log;
    rig.server.publish({QStringLiteral("2.0"), 2, FakeUpdateServer::bundleArchive(QStringLiteral("2.0")),
                        QStringLiteral("Faster briefs.")});
    rig.start();
    rig.updater->checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return rig.updater->userCheck().phase == Phase::available; }));
    EXPECT_EQ(rig.updater->userCheck().version, QStringLiteral("2.0"));
    EXPECT_EQ(rig.updater->userCheck().notes, QStringLiteral("Faster briefs."));
    EXPECT_EQ(rig.updater->status(), Updater::Status::available(QStringLiteral("2.0")));

    rig.updater->installFromUserCheck();
    ASSERT_TRUE(spinUntil([&] { return rig.relaunches->quits == 1; }));
    EXPECT_EQ(rig.installedVersion(), QByteArray("2.0"));
    EXPECT_EQ(rig.besideBundle(), QStringList{QStringLiteral("Quorvanta")});
    ASSERT_EQ(rig.relaunches->started.size(), 1);
    EXPECT_EQ(rig.relaunches->started.first(),
              QStringLiteral("/bin/sh -c sleep 1; exec \"$0\" ") + rig.bundle + QStringLiteral("/bin/quorvanta"));
    const auto entries = log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.downloading")).size(), 1u);
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.installing")).size(), 1u);
    EXPECT_TRUE(log.withEvent(QStringLiteral("updater.failed")).empty());
}

TEST(UpdateEngine, DownloadsInTheBackgroundAndInstallsAtTheFirstFreePoll)
{
    EngineRig rig;
    CapturedLog log;
    rig.server.publish({QStringLiteral("2.0"), 2, FakeUpdateServer::bundleArchive(QStringLiteral("2.0")), {}});
    rig.server.publish({QStringLiteral("2.1"), 3, FakeUpdateServer::bundleArchive(QStringLiteral("2.1")), {}});
    rig.start({}, true);
    rig.updater->setAutomaticallyDownloads(true);
    std::optional<UpdateTiming::Blocker> blocker = UpdateTiming::Blocker::meeting;
    rig.updater->setRestartBlocker([&] { return blocker; });

    rig.clock->advance(Updater::firstScheduledCheck);
    ASSERT_TRUE(spinUntil([&] { return rig.updater->status().kind == Updater::Status::Kind::ready; }));
    EXPECT_EQ(rig.updater->status(), Updater::Status::ready(QStringLiteral("2.1")));
    EXPECT_TRUE(UpdateInstaller::isBundle(UpdateInstaller(rig.bundle).stagedPath()));

    rig.clock->advance(Updater::installPollInterval);
    EXPECT_EQ(rig.installedVersion(), QByteArray("1.0"));
    blocker.reset();
    rig.clock->advance(Updater::installPollInterval);
    EXPECT_EQ(rig.installedVersion(), QByteArray("2.1"));
    EXPECT_EQ(rig.relaunches->quits, 1);
    EXPECT_EQ(rig.besideBundle(), QStringList{QStringLiteral("Quorvanta")});
    log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.ready")).size(), 1u);
    EXPECT_EQ(log.withEvent(QStringLiteral("updater.installing_when_free")).size(), 1u);
}

struct Refusal {
    const char *name;
    UpdateError::Kind kind;
    std::function<void(EngineRig &)> publish;
    bool httpFeed = false;
};

QByteArray signedArchive(const QList<Entry> &extra)
{
    return FakeUpdateServer::archive(FakeUpdateServer::bundleEntries(QStringLiteral("2.0")) + extra);
}

TEST(UpdateEngine, RefusesEveryUnsafeOrDamagedUpdateAndLeavesTheBundleAsItWas)
{
    const QByteArray good = FakeUpdateServer::bundleArchive(QStringLiteral("2.0"));
    const QList<Refusal> cases = {
        {"bad signature", UpdateError::Kind::badSignature,
         [&](EngineRig &rig) {
             QByteArray signature = rig.server.sign(good);
             signature[10] = char(signature[10] ^ 0x01);
             rig.server.publish({QStringLiteral("2.0"), 2, good, {}, std::nullopt, signature});
         }},
        {"signed by another key", UpdateError::Kind::badSignature,
         [&](EngineRig &rig) {
             FakeUpdateServer other;
             rig.server.publish({QStringLiteral("2.0"), 2, good, {}, std::nullopt, other.sign(good)});
         }},
        {"truncated download", UpdateError::Kind::truncated,
         [&](EngineRig &rig) {
             rig.server.publish({QStringLiteral("2.0"), 2, good, {}, std::nullopt, std::nullopt, good.left(good.size() / 2)});
         }},
        {"truncated archive, signed as it is", UpdateError::Kind::truncated,
         [&](EngineRig &rig) { rig.server.publish({QStringLiteral("2.0"), 2, good.left(good.size() - 40), {}}); }},
        {"larger than declared", UpdateError::Kind::tooLarge,
         [&](EngineRig &rig) {
             rig.server.publish({QStringLiteral("2.0"), 2, good, {}, good.size() - 16});
         }},
        {"a ../ path", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             rig.server.publish({QStringLiteral("2.0"), 2,
                                 signedArchive({{QStringLiteral("Quorvanta/../../escaped"), "x", Entry::Type::file, 0644, {}}}), {}});
         }},
        {"an absolute path", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             const QString target = rig.dir.filePath(QStringLiteral("absolute-escape"));
             rig.server.publish({QStringLiteral("2.0"), 2, signedArchive({{target, "x", Entry::Type::file, 0644, {}}}), {}});
         }},
        {"a link out of the bundle", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             rig.server.publish({QStringLiteral("2.0"), 2,
                                 signedArchive({{QStringLiteral("Quorvanta/share/out"), {}, Entry::Type::symlink, 0777,
                                                 QStringLiteral("../../../../etc")}}),
                                 {}});
         }},
        {"a hard link out of the bundle", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             rig.server.publish({QStringLiteral("2.0"), 2,
                                 signedArchive({{QStringLiteral("Quorvanta/share/passwd"), {}, Entry::Type::hardlink, 0644,
                                                 QStringLiteral("/etc/passwd")}}),
                                 {}});
         }},
        {"a device file", UpdateError::Kind::unsafeArchive,
         [&](EngineRig &rig) {
             rig.server.publish({QStringLiteral("2.0"), 2,
                                 signedArchive({{QStringLiteral("Quorvanta/share/null"), {}, Entry::Type::device, 0666, {}}}), {}});
         }},
        {"no marker in the new bundle", UpdateError::Kind::notABundle,
         [&](EngineRig &rig) {
             QList<Entry> entries = FakeUpdateServer::bundleEntries(QStringLiteral("2.0"));
             entries.removeIf([](const Entry &e) { return e.path.endsWith(QStringLiteral("quorvanta.bundle")); });
             rig.server.publish({QStringLiteral("2.0"), 2, FakeUpdateServer::archive(entries), {}});
         }},
        {"an archive address over http", UpdateError::Kind::insecureAddress,
         [&](EngineRig &rig) {
             rig.server.publish({QStringLiteral("2.0"), 2, good, {}, std::nullopt, std::nullopt, std::nullopt,
                                 QStringLiteral("http://updates.example.com/Quorvanta-2.0.tar.gz")});
         }},
        {"a feed over http", UpdateError::Kind::insecureAddress,
         [&](EngineRig &rig) { rig.server.publish({QStringLiteral("2.0"), 2, good, {}}); }, true},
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
        const auto failures = (log.flushed(), log.withEvent(QStringLiteral("updater.failed")));
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].fields->value(QStringLiteral("error.type")), QStringLiteral("QuorvantaKit.UpdateError"));
        EXPECT_EQ(failures[0].fields->value(QStringLiteral("update.refused")), UpdateError::rawValue(c.kind));
        EXPECT_EQ(rig.installedVersion(), QByteArray("1.0"));
        EXPECT_TRUE(UpdateInstaller::isBundle(rig.bundle));
        EXPECT_EQ(rig.besideBundle(), QStringList{QStringLiteral("Quorvanta")});
        EXPECT_FALSE(QFileInfo::exists(rig.dir.filePath(QStringLiteral("absolute-escape"))));
        EXPECT_FALSE(QFileInfo::exists(rig.dir.filePath(QStringLiteral("escaped"))));
        EXPECT_TRUE(rig.relaunches->started.isEmpty());
        if (c.httpFeed) {
            EXPECT_EQ(rig.server.count(FakeUpdateServer::feedPath), 0);
        }
    }
}

TEST(UpdateArchive, AcceptsOnlyPathsAndLinksThatStayInside)
{
    EXPECT_EQ(UpdateArchive::safeRelativePath(QStringLiteral("./Quorvanta//bin/./quorvanta")), QStringLiteral("Quorvanta/bin/quorvanta"));
    for (const char *bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", ".", "./"})
        EXPECT_TRUE(UpdateArchive::safeRelativePath(QString::fromUtf8(bad)).isEmpty()) << bad;

    struct LinkCase {
        const char *entry;
        const char *target;
        bool inside;
    };
    const LinkCase links[] = {
        {"Quorvanta/lib/libx.so", "libx.so.1", true},
        {"Quorvanta/bin/tool", "../lib/tool", true},
        {"Quorvanta/bin/tool", "../../Quorvanta/lib/tool", true},
        {"Quorvanta/bin/tool", "../../../etc/passwd", false},
        {"tool", "../x", false},
        {"Quorvanta/bin/tool", "/usr/bin/env", false},
        {"Quorvanta/bin/tool", "", false},
    };
    for (const auto &l : links)
        EXPECT_EQ(UpdateArchive::linkStaysInside(QString::fromUtf8(l.entry), QString::fromUtf8(l.target)), l.inside)
            << l.entry << " -> " << l.target;
}

TEST(UpdateFeed, ReadsVersionsStrictlyAndPicksTheHighestNewerBuild)
{
    const QByteArray signature = QByteArray(64, 'a').toBase64();
    const auto item = [&](const char *version, int build, const char *url, qint64 size = 10, QByteArray sig = {}) {
        return QStringLiteral(R"({"version":"%1","build":%2,"url":"%3","size":%4,"notes":"n","signature":"%5"})")
            .arg(QString::fromUtf8(version))
            .arg(build)
            .arg(QString::fromUtf8(url))
            .arg(size)
            .arg(QString::fromLatin1(sig.isEmpty() ? signature : sig))
            .toUtf8();
    };
    const QByteArray feed = "{\"versions\":[" + item("1.1", 11, "https://u.example/a.tar.gz") + ","
                            + item("1.3", 13, "https://u.example/c.tar.gz") + ","
                            + item("1.2", 12, "https://u.example/b.tar.gz") + "]}";
    const UpdateFeed parsed = UpdateFeed::parse(feed);
    ASSERT_EQ(parsed.items.size(), 3u);
    EXPECT_EQ(parsed.newestAfter(11)->version, QStringLiteral("1.3"));
    EXPECT_FALSE(parsed.newestAfter(13).has_value());

    struct Bad {
        const char *name;
        QByteArray json;
        bool insecure;
    };
    const Bad bad[] = {
        {"not JSON", "{", false},
        {"no versions", "{}", false},
        {"zero size", "{\"versions\":[" + item("1", 2, "https://u.example/a", 0) + "]}", false},
        {"over the size limit", "{\"versions\":[" + item("1", 2, "https://u.example/a", UpdateFeed::maxArchiveBytes + 1) + "]}", false},
        {"short signature", "{\"versions\":[" + item("1", 2, "https://u.example/a", 10, QByteArray(63, 'a').toBase64()) + "]}", false},
        {"zero build", "{\"versions\":[" + item("1", 0, "https://u.example/a") + "]}", false},
        {"relative address", "{\"versions\":[" + item("1", 2, "/a.tar.gz") + "]}", false},
        {"http address", "{\"versions\":[" + item("1", 2, "http://u.example/a") + "]}", true},
        {"ftp address", "{\"versions\":[" + item("1", 2, "ftp://u.example/a") + "]}", true},
    };
    for (const Bad &b : bad) {
        try {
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
    EXPECT_FALSE(UpdateFeed::isSecure(QUrl(QStringLiteral("http://10.0.0.1/f")), true));
}

} // namespace
