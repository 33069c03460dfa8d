#include "catalogue/catalogue.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "playback/playback.h"
#include "store/recording_store.h"
#include "support/fake_media_backend.h"

#include <QCoreApplication>

#include <optional>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::media;
using playback::NowPlaying;
using playback::PlayState;
using testsupport::FakeMediaBackend;

namespace {

const catalogue::JokeEntry& Joke(std::size_t index)
{
    return catalogue::Jokes()[index];
}

// A playback over the media fake with "Свобода" (the third tab) in front, noting what it tells.
class PlaybackOnTheFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        player.SetMediaBackend(&media);
        playback.OnChange = [this](const NowPlaying& now) { told.push_back(now); };
    }
    const catalogue::JokeEntry* Sounding() const
    {
        const auto device = media.devices.find(media.Sounding());
        if (device == media.devices.end())
            return nullptr;
        for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
            if (Text(joke.title) == device->second.streamTitle)
                return &joke;
        }
        return nullptr;
    }

    FakeMediaBackend media;
    TComponent owner{nullptr};
    TMediaPlayer& player = *new TMediaPlayer(&owner);
    playback::Playback playback{[this]() -> TMediaPlayer& { return player; },
                                []() -> const catalogue::JokeCategory& { return catalogue::Categories()[2]; }};
    std::vector<NowPlaying> told;
};

TEST_F(PlaybackOnTheFake, aPlayPressTitlesTheStreamAndTellsTheJokeAndItsLength)
{
    media.SetLengthOfNextOpen(23'092);
    playback.Play(Joke(1));
    EXPECT_EQ(Sounding(), &Joke(1));
    EXPECT_EQ(media.calls.front().path, store::PlayPath(Joke(1)));
    EXPECT_EQ(told, (std::vector<NowPlaying>{{&Joke(1), PlayState::Playing, 23'092}}));

    playback.Stop();
    EXPECT_EQ(told.back(), (NowPlaying{&Joke(1), PlayState::Stopped, 23'092})) << "the track stays, stopped";

    media.FailNextOpen(kFileNotFound, QStringLiteral("gone"));
    EXPECT_THROW(playback.Play(Joke(2)), EMCIDeviceError);
    EXPECT_EQ(told.back(), NowPlaying{}) << "a failed open leaves nothing open";
}

TEST_F(PlaybackOnTheFake, onlyTheNoticeOfTheOpenDeviceEndsThePlay)
{
    playback.Play(Joke(0));
    playback.Play(Joke(1));
    QCoreApplication::sendPostedEvents(); // the first device's notice, now that the second plays
    EXPECT_EQ(playback.Now().state, PlayState::Playing);
    media.FinishPlay(player.DeviceID());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(playback.Now(), (NowPlaying{&Joke(1), PlayState::Stopped, 5000}));
}

TEST_F(PlaybackOnTheFake, playNextAndPreviousFindTheirJokeFromTheLastPressOrThePageInFront)
{
    using Command = void (playback::Playback::*)();
    const std::size_t last = catalogue::Jokes().size() - 1;
    const std::size_t svoboda = 9 + 10; // after the 9 jokes of "Бандиты" and the 10 of "Долг"
    struct Case {
        const char* what;
        std::optional<std::size_t> pressedBefore;
        Command command;
        std::size_t plays;
    };
    const Case cases[] = {
        {"Play with none pressed", std::nullopt, &playback::Playback::PlayLast, svoboda},
        {"Next with none pressed", std::nullopt, &playback::Playback::Next, svoboda},
        {"Previous with none pressed", std::nullopt, &playback::Playback::Previous, svoboda},
        {"PlayPause with none pressed", std::nullopt, &playback::Playback::PlayPause, svoboda},
        {"Play after a press", 30, &playback::Playback::PlayLast, 30},
        {"PlayPause after a press", 30, &playback::Playback::PlayPause, 30},
        {"Next", 8, &playback::Playback::Next, 9},
        {"Previous", 9, &playback::Playback::Previous, 8},
        {"Next from the last", last, &playback::Playback::Next, 0},
        {"Previous from the first", 0, &playback::Playback::Previous, last},
    };
    for (const Case& c : cases) {
        playback::Playback fresh{[this]() -> TMediaPlayer& { return player; },
                                 []() -> const catalogue::JokeCategory& { return catalogue::Categories()[2]; }};
        if (c.pressedBefore) {
            fresh.Play(Joke(*c.pressedBefore));
            fresh.Stop();
        }
        (fresh.*c.command)();
        EXPECT_EQ(Sounding(), &Joke(c.plays)) << c.what;
        EXPECT_EQ(fresh.Now().joke, &Joke(c.plays)) << c.what;
    }
}

TEST_F(PlaybackOnTheFake, whilePlayingPlayDoesNothingAndPauseOrPlayPauseStop)
{
    using Command = void (playback::Playback::*)();
    struct Case {
        const char* what;
        Command command;
        bool stillPlaying;
    };
    const Case cases[] = {
        {"Play", &playback::Playback::PlayLast, true},
        {"StopIfPlaying", &playback::Playback::StopIfPlaying, false},
        {"PlayPause", &playback::Playback::PlayPause, false},
        {"StopIfOpen", &playback::Playback::StopIfOpen, false},
    };
    for (const Case& c : cases) {
        playback.Play(Joke(4));
        media.calls.clear();
        (playback.*c.command)();
        EXPECT_EQ(media.Sounding() != 0, c.stillPlaying) << c.what;
        EXPECT_EQ(playback.Now().state, c.stillPlaying ? PlayState::Playing : PlayState::Stopped) << c.what;
        if (c.stillPlaying) {
            EXPECT_TRUE(media.calls.empty()) << c.what << " touched the player";
        }
    }
    // Stopped, a pause asks nothing of the player.
    media.calls.clear();
    playback.StopIfPlaying();
    EXPECT_TRUE(media.calls.empty());
}

} // namespace
