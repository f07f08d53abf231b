#pragma once

#include "Platform/SoundPlayer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryDir;

// Plays sounds through libcanberra (PulseAudio or ALSA). A name is looked up
// first among the app's own sounds (embedded; "Glass" is one of them), then
// in the freedesktop sound theme of the XDG data folders. Names are plain
// file names: one holding a path separator or starting with a dot matches nothing.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    // `themeFolders` are searched for "sounds/freedesktop/stereo/<name>.oga";
    // the XDG data folders when absent.
    explicit CanberraSoundPlayer(std::optional<QStringList> themeFolders = std::nullopt);
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer &) = delete;
    CanberraSoundPlayer &operator=(const CanberraSoundPlayer &) = delete;

    Outcome play(const QString &name) override;

    // The file a name stands for; absent when there is none.
    std::optional<QString> locate(const QString &name);
    // Whether the name can name a sound at all.
    static bool isPlainName(const QString &name);

private:
    bool openContext();
    void closeContext();

    QStringList m_themeFolders;
    std::unique_ptr<QTemporaryDir> m_bundled; // the app's own sounds, copied out of the resources
    void *m_context = nullptr; // ca_context
    quint32 m_nextID = 1;
};
