#include "playback/playback.h"

#include "store/recording_store.h"

namespace playback {

void PlayJoke(platform::TMediaPlayer& player, const catalogue::JokeEntry& joke)
{
    const QString path = store::PlayPath(joke);
    player.SetFileName(path);
    player.Open();
    player.Play();
}

void StopPlayback(platform::TMediaPlayer& player)
{
    player.Stop();
}

void StopIfOpen(platform::TMediaPlayer& player)
{
    if (player.IsOpen())
        player.Stop();
}

} // namespace playback
