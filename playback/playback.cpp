#include "playback/playback.h"

#include "platform/core/text.h"
#include "store/recording_store.h"

#include <QScopeGuard>

#include <algorithm>

namespace playback {

Playback::Playback(PlayerSource player, PageSource pageInFront)
    : m_player(std::move(player)), m_pageInFront(std::move(pageInFront))
{
}

Playback::~Playback()
{
    if (m_observed)
        m_observed->NoticeObserver = nullptr;
}

platform::TMediaPlayer& Playback::Player()
{
    platform::TMediaPlayer& player = m_player();
    if (m_observed != &player) {
        if (m_observed)
            m_observed->NoticeObserver = nullptr;
        m_observed = &player;
        // A notice names the device whose play ended; one of a device that a later press has
        // closed arrives after the next recording started and says nothing about it. A play that
        // a stop or a pause cut short was told of by that press; its notice may even come after
        // the play that resumed the same device.
        player.NoticeObserver = [this](platform::media::DeviceId device, platform::media::PlayResult result) {
            const bool ended = result == platform::media::PlayResult::Successful
                || result == platform::media::PlayResult::Failure;
            if (ended && m_observed && device == m_observed->DeviceID())
                Stopped();
        };
    }
    return player;
}

void Playback::Play(const catalogue::JokeEntry& joke)
{
    platform::TMediaPlayer& player = Player();
    m_last = &joke;
    // Every open first closes whatever played, so a failed one leaves silence and nothing open.
    NowPlaying outcome;
    const auto tell = qScopeGuard([&] { Tell(outcome); });
    player.SetFileName(store::PlayPath(joke));
    player.Open({.streamTitle = platform::Text(joke.title)});
    player.Play();
    // A play that did not start is recorded only, and the device stays open and silent.
    const bool playing = player.Error() == platform::media::kNoError && player.IsOpen();
    outcome = {&joke, playing ? PlayState::Playing : PlayState::Stopped, player.Length()};
}

void Playback::Stop()
{
    Player().Stop();
    Stopped();
}

void Playback::StopIfOpen()
{
    platform::TMediaPlayer& player = Player();
    if (player.IsOpen())
        player.Stop();
    Stopped();
}

void Playback::Pause()
{
    if (m_now.state != PlayState::Playing)
        return;
    Player().Stop();
    NowPlaying now = m_now;
    now.state = PlayState::Paused;
    now.goesOn = false;
    Tell(now);
}

void Playback::PlayLast()
{
    if (m_now.state == PlayState::Playing)
        return;
    if (m_now.state == PlayState::Paused) {
        Resume();
        return;
    }
    Play(m_last ? *m_last : catalogue::JokesOf(m_pageInFront()).front());
}

void Playback::PlayPause()
{
    if (m_now.state == PlayState::Playing)
        Pause();
    else
        PlayLast();
}

void Playback::Resume()
{
    platform::TMediaPlayer& player = Player();
    NowPlaying outcome = m_now;
    outcome.state = PlayState::Stopped;
    outcome.goesOn = false;
    const auto tell = qScopeGuard([&] { Tell(outcome); });
    // Without an open the device plays on from where it stopped.
    player.Play();
    if (player.Error() == platform::media::kNoError && player.IsOpen()) {
        outcome.state = PlayState::Playing;
        outcome.goesOn = true;
    }
}

void Playback::Next()
{
    Play(Neighbour(1));
}

void Playback::Previous()
{
    Play(Neighbour(-1));
}

const catalogue::JokeEntry& Playback::Neighbour(int step)
{
    const std::span<const catalogue::JokeEntry> jokes = catalogue::Jokes();
    const auto last = std::find_if(jokes.begin(), jokes.end(), [this](const auto& joke) { return &joke == m_last; });
    if (last == jokes.end())
        return catalogue::JokesOf(m_pageInFront()).front();
    const auto count = std::ptrdiff_t(jokes.size());
    return jokes[std::size_t(((last - jokes.begin()) + step + count) % count)];
}

void Playback::Stopped()
{
    NowPlaying now = m_now;
    now.state = PlayState::Stopped;
    now.goesOn = false;
    Tell(now);
}

void Playback::Tell(const NowPlaying& now)
{
    m_now = now;
    if (OnChange)
        OnChange(m_now);
}

} // namespace playback
