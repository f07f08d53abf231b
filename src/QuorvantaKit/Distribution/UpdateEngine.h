#pragma once

#include "Distribution/AppMover.h"
#include "Distribution/UpdateFeed.h"
#include "Distribution/UpdateInstaller.h"
#include "Support/Async.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace HTTP {
class Session;
}

// Our update engine: reads the feed over https, takes only versions newer
// than the running build whose signature covers their version, build, size
// and archive hash, streams the archive to an owner-only file beside the
// bundle while checking its size and hash, unpacks it, has the new program
// answer --version with the signed version and build, and only then swaps it
// in (keeping the old bundle until the new one has started once). Its
// coroutines use the engine after they suspend: callers keep it alive until
// they end.
class UpdateEngine {
public:
    struct Config {
        QUrl feed;
        QByteArray publicKey; // 32 bytes
        QString bundlePath; // the installed bundle
        qint64 currentBuild = 0;
        // A build that was installed before and did not start: never offered again.
        qint64 refusedBuild = 0;
        // Plain http to this machine is accepted (the tests' loopback servers).
        bool allowLoopbackHttp = false;
        // The shared session when none.
        HTTP::Session *session = nullptr;
        // Where the old bundle goes once the new one has started; the trash when empty.
        AppMover::Discard discard;
        // How long the new program may take to answer --version.
        std::chrono::milliseconds startTimeout{20000};
    };

    explicit UpdateEngine(Config config);
    virtual ~UpdateEngine();

    const Config &config() const { return m_config; }

    // The newest signed version above the running build, or none. Throws
    // UpdateError (insecureAddress, badFeed; badSignature when newer versions
    // are listed but none is signed by the key), HTTPError for a status
    // outside 2xx, and the HTTP layer's errors.
    virtual QCoro::Task<std::optional<UpdateFeed::Item>> check(Async::Context context = {});

    // Downloads, verifies, stages and tries the item's archive. Throws
    // UpdateError (insecureAddress, notNewer, badSignature, tooLarge,
    // truncated, unsafeArchive, notABundle, notWritable, openToOthers, inUse,
    // versionMismatch, doesNotStart), HTTPError and the HTTP layer's errors;
    // a refusal leaves the installed bundle untouched and nothing beside it.
    // The staging stays this engine's (no other process stages beside the
    // same bundle) from then until the engine goes.
    virtual QCoro::Task<void> prepare(UpdateFeed::Item item, Async::Context context = {});

    // Whether a prepared bundle waits beside the installed one.
    virtual bool isPrepared() const;

    // Swaps the staged bundle in and has the old program (from its kept
    // copy) start the new one once this process has ended, going back to the
    // old bundle if the new one fails to start; then asks this process to
    // quit (a relaunch that cannot start is logged and the app keeps running;
    // the new bundle starts next time). Throws FileError or UpdateError, with
    // the installed bundle as it was.
    virtual void install(const AppMover::Relaunch &relaunch);

    // Removes what an interrupted update left beside the bundle, and the old
    // bundle kept from the last update (the running one has started).
    virtual void cleanLeftovers();

    // Checks an archive file against a signed item: the signature over the
    // item, the exact size and the SHA-256, reading the file in pieces
    // (`piece` is called after each).
    static void verifyFile(const QString &path, const UpdateFeed::Item &item, const QByteArray &publicKey,
                           const std::function<void()> &piece = {});

    // The relaunch that finishes an install: the kept old program with
    // --finish-update, the bundle, this process's id and the new build.
    static QStringList finishArguments(const QString &bundle, qint64 processId, qint64 build);

protected:
    HTTP::Session &session() const;

    Config m_config;
    UpdateInstaller m_installer;
    bool m_prepared = false;
    qint64 m_preparedBuild = 0;
    // The staging, held from the first prepare on.
    std::shared_ptr<UpdateInstaller::StagingLock> m_stagingLock;
    // The staged folder that started and named the signed version.
    std::optional<UpdateInstaller::Identity> m_staged;
};
