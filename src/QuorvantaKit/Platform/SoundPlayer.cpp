/*
 * Creates the desktop's player on the first call and shares that instance with later callers.
 */
#include "Platform/SoundPlayer.h"

#include "Platform/CanberraSoundPlayer.h"

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::warm() {}

std::shared_ptr<SoundPlayer> SoundPlayer::system()
{
    static const auto player = std::make_shared<CanberraSoundPlayer>();
    return player;
}
