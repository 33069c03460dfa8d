#pragma once

#include "catalogue/catalogue.h"
#include "platform/forms/media_player.h"

#include <cstdint>
#include <functional>

namespace playback {

enum class PlayState { Stopped, Playing, Paused };

// What the player holds.
struct NowPlaying {
    const catalogue::JokeEntry* joke = nullptr; // the open recording's; none when nothing is open
    PlayState state = PlayState::Stopped;
    std::uint32_t lengthMs = 0;
    bool goesOn = false; // playing on from where a pause left it, not from the start

    bool operator==(const NowPlaying&) const = default;
};

// Everything a press does with the player control, whether it comes from the window (a play or a
// stop button, Escape) or from the desktop's media controls, and what it leaves playing. It keeps
// the joke pressed last, so that a play without a joke, Next and Previous know where they are.
// Failures are the player's EMCIDeviceError, left for the error box. User-interface thread only.
class Playback {
public:
    using PlayerSource = std::function<platform::TMediaPlayer&()>;
    using PageSource = std::function<const catalogue::JokeCategory&()>;

    // Both are asked at every press: the player control and the page in front belong to the
    // window's layout, which is read after this is made. The player must outlive this.
    Playback(PlayerSource player, PageSource pageInFront);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // A play button: the joke's recording from its start, after closing whatever the player had
    // open; the sound stream is titled with the joke. A failed open raises and nothing plays.
    void Play(const catalogue::JokeEntry& joke);
    // A stop button; "No MCI device open" when nothing is open.
    void Stop();
    // Escape: stops what plays; with nothing open it does nothing and raises nothing.
    void StopIfOpen();
    // While something plays: stops it where it stands and keeps the recording open, so that a
    // play of the desktop's media controls goes on from there. Otherwise nothing. The window's
    // own buttons never pause: their play starts from the beginning.
    void Pause();
    // While paused, plays on from where the pause left it; while stopped, plays the joke pressed
    // last, or the first of the page in front when none was; while playing, nothing.
    void PlayLast();
    // Pauses while playing, else as PlayLast.
    void PlayPause();
    // The joke after or before the one pressed last in tab and row order, wrapping round; with
    // none pressed yet, the first of the page in front. Each is a play press of that joke.
    void Next();
    void Previous();

    const NowPlaying& Now() const { return m_now; }
    // Told after every press and every end of playback, with what it left.
    std::function<void(const NowPlaying&)> OnChange;

private:
    platform::TMediaPlayer& Player();
    const catalogue::JokeEntry& Neighbour(int step);
    void Resume();
    void Stopped();
    void Tell(const NowPlaying& now);

    PlayerSource m_player;
    PageSource m_pageInFront;
    platform::TMediaPlayer* m_observed = nullptr;
    const catalogue::JokeEntry* m_last = nullptr;
    NowPlaying m_now;
};

} // namespace playback
