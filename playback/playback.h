#pragma once

#include "catalogue/catalogue.h"
#include "platform/forms/media_player.h"

namespace playback {

// A play press: the joke's recording from its start, after closing whatever the player had open.
// A failed open raises EMCIDeviceError and nothing is played.
void PlayJoke(platform::TMediaPlayer& player, const catalogue::JokeEntry& joke);

// A stop press; EMCIDeviceError "No MCI device open" when nothing is open.
void StopPlayback(platform::TMediaPlayer& player);

// Stops the open recording, if any; with nothing open it does nothing and raises nothing.
void StopIfOpen(platform::TMediaPlayer& player);

} // namespace playback
