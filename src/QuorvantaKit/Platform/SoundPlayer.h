#pragma once

#include <QString>

#include <memory>

// Plays short named event sounds. Every play is a fresh one, so plays that
// overlap do not cut each other off. Call it on the main thread.
class SoundPlayer {
public:
    enum class Outcome {
        playing, // the sound was found and has started
        notFound, // no sound of that name, or no sound device to load it on
        failed, // the sound was found but would not play
    };

    virtual ~SoundPlayer();
    virtual Outcome play(const QString &name) = 0;
    // A sound may be asked for soon (an alert is about to ring, the sounds
    // can be picked): get ready so that a play then starts at once. Cheap to
    // call again while it is ready. Nothing by default.
    virtual void warm();

    // The desktop's own (CanberraSoundPlayer).
    static std::shared_ptr<SoundPlayer> system();
};
