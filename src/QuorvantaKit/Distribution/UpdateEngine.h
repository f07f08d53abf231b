#pragma once

#include "Distribution/AppMover.h"
#include "Distribution/UpdateFeed.h"
#include "Distribution/UpdateInstaller.h"
#include "Support/Async.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace HTTP {
class Session;
}

// Our update engine: reads the feed over https, downloads an archive through
// the HTTP layer with the declared size as its limit, checks its Ed25519
// signature before anything is unpacked, stages the new bundle beside the
// installed one and swaps them in one step, then relaunches. Its coroutines
// use the engine after they suspend: callers keep it alive until they end.
class UpdateEngine {
public:
    struct Config {
        QUrl feed;
        QByteArray publicKey; // 32 bytes
        QString bundlePath; // the installed bundle
        qint64 currentBuild = 0;
        // Plain http to this machine is accepted (the tests' loopback servers).
        bool allowLoopbackHttp = false;
        // The shared session when none.
        HTTP::Session *session = nullptr;
        // Where the old bundle goes after the swap; the trash when empty.
        AppMover::Discard discard;
    };

    explicit UpdateEngine(Config config);
    virtual ~UpdateEngine();

    const Config &config() const { return m_config; }

    // The newest version above the running build, or none. Throws UpdateError
    // (insecureAddress, badFeed), HTTPError for a status outside 2xx, and the
    // HTTP layer's errors.
    virtual QCoro::Task<std::optional<UpdateFeed::Item>> check(Async::Context context = {});

    // Downloads, verifies and stages the item's archive. Throws UpdateError
    // (insecureAddress, tooLarge, truncated, badSignature, unsafeArchive,
    // notABundle, notWritable), HTTPError and the HTTP layer's errors; a
    // refusal leaves the installed bundle untouched.
    virtual QCoro::Task<void> prepare(UpdateFeed::Item item, Async::Context context = {});

    // Whether a prepared bundle waits beside the installed one.
    virtual bool isPrepared() const;

    // Swaps the staged bundle in and starts the new program after a second,
    // then asks this process to quit (a relaunch that cannot start is logged
    // and the app keeps running; the new bundle starts next time). Throws
    // FileError or UpdateError, with the installed bundle as it was.
    virtual void install(const AppMover::Relaunch &relaunch);

    // Removes what an interrupted update left beside the bundle.
    virtual void cleanLeftovers();

    // Checks a downloaded archive against the item: exact size, then signature.
    static void verify(const QByteArray &archive, const UpdateFeed::Item &item, const QByteArray &publicKey);

protected:
    HTTP::Session &session() const;

    Config m_config;
    UpdateInstaller m_installer;
    bool m_prepared = false;
};
