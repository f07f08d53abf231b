#pragma once

#include "Platform/SoundPlayer.h"
#include "Support/Async.h"

#include <QDateTime>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;

// Plays sounds through libcanberra (PulseAudio or ALSA). A name is looked up
// first among the app's own sounds (embedded; "Glass" is one of them), then
// in the freedesktop sound theme of the XDG data folders. Names are plain
// file names: one holding a path separator or starting with a dot matches nothing.
//
// The connection to the sound server (a ca_context, with the server's client
// library, the sound-file codecs and a thread of its own) is open only while
// a sound may be needed:
// - Nothing is opened when the player is made.
// - Opening takes a good part of a second, so it runs on a thread of its own:
//   warm() starts it ahead of a sound that may come soon, and a play waits
//   only for what is left of an opening under way. A play while the
//   connection is closed opens it and waits for it.
// - The connection is closed once `idleClose` has passed since the last
//   warm() or play and no sound is still playing; then libcanberra unloads its
//   backend. That wait is longer than a minute, so a holder that warms once a
//   minute while sounds are due keeps it open. One single-shot wake at that
//   time, on the injected clock; none while closed.
// - An opening that found no sound device is not tried again by warm(); the
//   next play says there is no device and starts another opening at once, so
//   that the play after it finds it done (as it does after a lost server).
//   Closing for idleness forgets the failure.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    // Makes and opens a sound context (a ca_context); null when there is no
    // sound device. Runs on a thread of its own.
    using ContextOpener = std::function<void *()>;
    // Closes and frees a context the opener made; on the main thread.
    using ContextCloser = std::function<void(void *)>;

    static constexpr std::chrono::seconds idleClose{90};

    // `themeFolders` are searched for "sounds/freedesktop/stereo/<name>.oga";
    // the XDG data folders when absent. `opener` and `closer` are canberra's
    // own, and `clock` the system's, unless given.
    explicit CanberraSoundPlayer(std::optional<QStringList> themeFolders = std::nullopt, ContextOpener opener = {},
                                 ContextCloser closer = {}, std::shared_ptr<Async::Clock> clock = {});
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer &) = delete;
    CanberraSoundPlayer &operator=(const CanberraSoundPlayer &) = delete;

    Outcome play(const QString &name) override;
    void warm() override;

    // The connection is open, or opening.
    bool isOpen() const { return m_context || m_opening.valid(); }

    // The file a name stands for; absent when there is none.
    std::optional<QString> locate(const QString &name);
    // Whether the name can name a sound at all.
    static bool isPlainName(const QString &name);

    // canberra's context with the app's name, opened; null when that failed.
    static void *openCanberraContext();
    static void closeCanberraContext(void *context);

private:
    // Starts opening a context on a thread of its own unless one is open or opening.
    void prepare();
    // The open context, after waiting for an opening under way; null when there is none.
    void *context();
    void closeContext();
    // A play on the open context has not ended yet.
    bool stillPlaying();
    // Counts a use now and makes sure the idle close is planned.
    void used();
    void armIdleClose();
    // Closes the connection when it has been idle long enough; else plans another look.
    void closeIfIdle();
    static QCoro::Task<void> idleCloseAfter(CanberraSoundPlayer *self, std::shared_ptr<Async::Clock> clock,
                                            std::chrono::milliseconds wait, Async::CancelToken token);

    QStringList m_themeFolders;
    ContextOpener m_opener;
    ContextCloser m_closer;
    std::shared_ptr<Async::Clock> m_clock;
    std::future<void *> m_opening;
    std::unique_ptr<QTemporaryDir> m_bundled; // the app's own sounds, copied out of the resources
    // Removes the copies when the application ends: a termination ends the
    // process without destroying the player.
    QMetaObject::Connection m_removeAtQuit;
    void *m_context = nullptr; // ca_context
    bool m_failed = false; // the last opening found no sound device, and none is under way
    quint32 m_nextID = 1;
    std::vector<quint32> m_played; // ids of the plays on the open context that may still be playing
    QDateTime m_lastUse;
    bool m_idleArmed = false;
    Async::CancelToken m_lifetime;
};
