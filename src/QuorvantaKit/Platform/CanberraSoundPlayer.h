#pragma once

#include "Platform/SoundPlayer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class QTemporaryDir;

// Plays sounds through libcanberra (PulseAudio or ALSA). A name is looked up
// first among the app's own sounds (embedded; "Glass" is one of them), then
// in the freedesktop sound theme of the XDG data folders. Names are plain
// file names: one holding a path separator or starting with a dot matches nothing.
//
// Opening the connection to the sound server takes a good part of a second, so
// it is opened ahead, on a thread of its own, as soon as the player exists, and
// again after a failure or a lost server; a play waits only for what is left
// of an opening under way.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    // Makes and opens a sound context (a ca_context); null when there is no
    // sound device. Runs on a thread of its own.
    using ContextOpener = std::function<void *()>;

    // `themeFolders` are searched for "sounds/freedesktop/stereo/<name>.oga";
    // the XDG data folders when absent. `opener` is canberra's own unless given.
    explicit CanberraSoundPlayer(std::optional<QStringList> themeFolders = std::nullopt, ContextOpener opener = {});
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer &) = delete;
    CanberraSoundPlayer &operator=(const CanberraSoundPlayer &) = delete;

    Outcome play(const QString &name) override;

    // The file a name stands for; absent when there is none.
    std::optional<QString> locate(const QString &name);
    // Whether the name can name a sound at all.
    static bool isPlainName(const QString &name);

    // canberra's context with the app's name, opened; null when that failed.
    static void *openCanberraContext();

private:
    // Starts opening a context on a thread of its own unless one is open or opening.
    void prepare();
    // The open context, after waiting for an opening under way; null when there is none.
    void *context();
    void closeContext();

    QStringList m_themeFolders;
    ContextOpener m_opener;
    std::future<void *> m_opening;
    std::unique_ptr<QTemporaryDir> m_bundled; // the app's own sounds, copied out of the resources
    void *m_context = nullptr; // ca_context
    quint32 m_nextID = 1;
};
