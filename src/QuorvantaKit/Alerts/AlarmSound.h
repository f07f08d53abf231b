#pragma once

#include "Platform/SoundPlayer.h"
#include "Support/Async.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class UserDefaults;

// The audible part of an alert: the sound named by "alert.soundName" (else
// "Glass") played a number of times, 1.4 s apart. At most one alarm plays at
// a time: a new one replaces the old, and stop() ends it. A play that has
// started is never cut off. Main thread only.
class AlarmSound {
public:
    static constexpr std::chrono::milliseconds gap{1400};

    AlarmSound(std::shared_ptr<SoundPlayer> player, std::shared_ptr<Async::Clock> clock, UserDefaults &defaults);
    ~AlarmSound();
    AlarmSound(const AlarmSound &) = delete;
    AlarmSound &operator=(const AlarmSound &) = delete;

    // Stops the alarm playing now and starts a new one of `repeats` plays
    // (0 plays nothing). The first play starts from the event loop, so an
    // alarm replaced in the same turn is never heard.
    void play(int repeats);
    // Stops the alarm, if any: no further plays.
    void stop();
    // An alarm was started and not stopped (it may have ended by itself).
    bool isStarted() const { return m_task.has_value(); }

private:
    static QCoro::Task<void> run(std::shared_ptr<SoundPlayer> player, std::shared_ptr<Async::Clock> clock, QString name,
                                 int repeats, Async::CancelToken token);

    std::shared_ptr<SoundPlayer> m_player;
    std::shared_ptr<Async::Clock> m_clock;
    UserDefaults *m_defaults;
    std::optional<Async::CancelToken> m_task; // the alarm being played
};
