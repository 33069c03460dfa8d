/*
 * Checks Playback on top of a TMediaPlayer and the fake back end: which joke a command plays, what
 * state follows and what OnChange is told. Commands go down from Playback through the player to
 * the fake; the end of a play comes back up as a posted notice, so a recording that finishes by
 * itself shows as Stopped once events are sent. Playback gets the player and the category in front
 * through two functions, which lets the tests pin the third tab. Jokes are compared by address, so
 * they must be the catalogue's own entries.
 */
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
    // Finds the sounding device by its id and matches its stream title against the catalogue. Null
    // means that nothing sounds, as id 0 is no device, or that the title belongs to no joke; a
    // title used twice would give the first entry.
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
    // The whole press is told as a single Playing entry carrying the length that the open found,
    // here 23'092.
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
    // The second play is on the open device, so its notice counts: the joke and the length of 5000
    // stay and the state turns to Stopped.
    media.FinishPlay(player.DeviceID());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(playback.Now(), (NowPlaying{&Joke(1), PlayState::Stopped, 5000}));
}

TEST_F(PlaybackOnTheFake, playNextAndPreviousFindTheirJokeFromTheLastPressOrThePageInFront)
{
    using Command = void (playback::Playback::*)();
    const std::size_t last = catalogue::Jokes().size() - 1;
    // Index 19: the two tabs before hold 0 to 8 and 9 to 18. It is expected for all four commands
    // with none pressed, so Next and Previous do not step from it.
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
        // A new Playback has no last press, while the player is shared and may still hold the
        // device of the case before.
        playback::Playback fresh{[this]() -> TMediaPlayer& { return player; },
                                 []() -> const catalogue::JokeCategory& { return catalogue::Categories()[2]; }};
        if (c.pressedBefore) {
            // Play then Stop leaves a last joke with nothing sounding; otherwise PlayLast would do
            // nothing and PlayPause would pause. From 8, the last of the first tab, Next crosses
            // to 9.
            fresh.Play(Joke(*c.pressedBefore));
            fresh.Stop();
        }
        (fresh.*c.command)();
        EXPECT_EQ(Sounding(), &Joke(c.plays)) << c.what;
        EXPECT_EQ(fresh.Now().joke, &Joke(c.plays)) << c.what;
    }
}

TEST_F(PlaybackOnTheFake, whilePlayingPlayDoesNothing_pauseAndPlayPausePause_andStopStops)
{
    using Command = void (playback::Playback::*)();
    struct Case {
        const char* what;
        Command command;
        PlayState after;
    };
    const Case cases[] = {
        {"Play", &playback::Playback::PlayLast, PlayState::Playing},
        {"Pause", &playback::Playback::Pause, PlayState::Paused},
        {"PlayPause", &playback::Playback::PlayPause, PlayState::Paused},
        {"StopIfOpen", &playback::Playback::StopIfOpen, PlayState::Stopped},
    };
    for (const Case& c : cases) {
        playback.Play(Joke(4));
        media.calls.clear();
        (playback.*c.command)();
        EXPECT_EQ(media.Sounding() != 0, c.after == PlayState::Playing) << c.what;
        EXPECT_EQ(playback.Now().state, c.after) << c.what;
        EXPECT_EQ(playback.Now().joke, &Joke(4)) << c.what;
        if (c.after == PlayState::Playing) {
            EXPECT_TRUE(media.calls.empty()) << c.what << " touched the player";
        }
    }
    // Stopped, a pause asks nothing of the player.
    playback.StopIfOpen();
    media.calls.clear();
    playback.Pause();
    EXPECT_TRUE(media.calls.empty());
    EXPECT_EQ(playback.Now().state, PlayState::Stopped);
}

// The desktop's pause keeps the device open where it stopped; its play goes on from there with no
// open, while a play button of the window opens the recording again from its start.
TEST_F(PlaybackOnTheFake, afterAPause_playGoesOn_butAPlayButtonStartsOver)
{
    using Command = void (playback::Playback::*)();
    for (const Command goOn : {&playback::Playback::PlayLast, &playback::Playback::PlayPause}) {
        playback.Play(Joke(6));
        const DeviceId device = player.DeviceID();
        playback.Pause();
        told.clear();
        media.calls.clear();

        (playback.*goOn)();

        EXPECT_EQ(media.Sounding(), device);
        // The fourth field is true for a play that goes on after a pause; the new open at the end
        // of the test gives false.
        EXPECT_EQ(told, (std::vector<NowPlaying>{{&Joke(6), PlayState::Playing, 5000, true}}));
        for (const auto& call : media.calls)
            EXPECT_NE(call.kind, FakeMediaBackend::CallKind::Open);
        // The pause's own notice of the play it cut short, delivered only now, ends nothing.
        QCoreApplication::sendPostedEvents();
        // The late notice comes from the same device that is sounding again, so the device id
        // alone could not tell it from the end of this play.
        EXPECT_EQ(playback.Now().state, PlayState::Playing);
    }

    playback.Pause();
    media.calls.clear();
    playback.Play(Joke(6));
    ASSERT_FALSE(media.calls.empty());
    // The paused device is still open, so starting over has to close it before the new open.
    EXPECT_EQ(media.calls.front().kind, FakeMediaBackend::CallKind::Close);
    EXPECT_EQ(playback.Now(), (NowPlaying{&Joke(6), PlayState::Playing, 5000, false}));
}

} // namespace
