#include "platform/application/application.h"
#include "platform/application/message_box.h"
#include "platform/forms/media_player.h"
#include "support/fake_media_backend.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::media;
using testsupport::FakeMediaBackend;
using Call = FakeMediaBackend::Call;
using Kind = FakeMediaBackend::CallKind;

namespace {

class MediaPlayerControl : public ::testing::Test {
protected:
    MediaPlayerControl() { player.SetMediaBackend(&media); }

    void PlayFile(const QString& file)
    {
        player.SetFileName(file);
        player.Open();
        player.Play();
    }

    FakeMediaBackend media;
    TComponent owner{nullptr};
    TMediaPlayer& player = *new TMediaPlayer(&owner);
};

// What one play press asks of the back end: the open, the control's own display queries, the
// rewind check, and the play that names a target for its completion notice.
std::vector<Call> OpenAndPlay(DeviceId id, const QString& file)
{
    return {
        {Kind::Open, 0, file}, {Kind::Length, id}, {Kind::Mode, id},
        {Kind::Position, id},  {Kind::Length, id}, {Kind::Play, id, {}, true},
    };
}

} // namespace

TEST_F(MediaPlayerControl, hasTheSettingsThePlayerReliesOn)
{
    EXPECT_FALSE(player.AutoOpen());
    EXPECT_TRUE(player.AutoRewind());
    EXPECT_TRUE(player.AutoEnable());
    EXPECT_FALSE(player.Shareable());
    EXPECT_EQ(player.DeviceType(), TMPDeviceTypes::dtAutoSelect);
    EXPECT_FALSE(player.OnNotify);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_TRUE(media.calls.empty());
}

TEST_F(MediaPlayerControl, aStopWithNothingOpenRaisesNoMciDeviceOpenEveryTime)
{
    for (int press = 0; press < 2; ++press) {
        try {
            player.Stop();
            FAIL() << "no exception";
        } catch (const EMCIDeviceError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("No MCI device open"));
        }
    }
    EXPECT_THROW(player.Play(), EMCIDeviceError);
    EXPECT_TRUE(media.calls.empty());
}

TEST_F(MediaPlayerControl, aPlayPressOpensQueriesAndPlaysWithANotice)
{
    PlayFile(QStringLiteral("/data/Dolg/joke_5.mp3"));
    EXPECT_EQ(media.calls, OpenAndPlay(1, QStringLiteral("/data/Dolg/joke_5.mp3")));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 1);
    EXPECT_EQ(media.Sounding(), 1);
}

TEST_F(MediaPlayerControl, eachPressClosesTheOpenDeviceFirstAndPlaysFromTheStart)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.calls.clear();
    PlayFile(QStringLiteral("/a.mp3")); // the same joke again restarts it
    std::vector<Call> expected{{Kind::Close, 1}};
    for (const Call& c : OpenAndPlay(2, QStringLiteral("/a.mp3")))
        expected.push_back(c);
    EXPECT_EQ(media.calls, expected);
    EXPECT_EQ(media.Sounding(), 2);
    EXPECT_EQ(media.devices.size(), 1u);
}

TEST_F(MediaPlayerControl, stopSilencesAndLeavesTheDeviceOpen)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.calls.clear();
    player.Stop();
    player.Stop();
    EXPECT_EQ(media.calls, (std::vector<Call>{{Kind::Stop, 1}, {Kind::Stop, 1}}));
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_TRUE(player.IsOpen());
}

TEST_F(MediaPlayerControl, aRecordingThatEndsLeavesTheDeviceOpenAndItsNoticeChangesNothingVisible)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.FinishPlay(1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(player.NotifyValue(), TMPNotifyValues::nvSuccessful);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_NO_THROW(player.Stop());
}

TEST_F(MediaPlayerControl, aRecordingOfLengthZeroIsRewoundBeforeItPlays)
{
    media.SetLengthOfNextOpen(0);
    PlayFile(QStringLiteral("/empty.mp3"));
    ASSERT_GE(media.calls.size(), 6u);
    EXPECT_EQ(media.calls[5], (Call{Kind::SeekToStart, 1}));
    EXPECT_EQ(media.calls.back(), (Call{Kind::Play, 1, {}, true}));
}

TEST_F(MediaPlayerControl, aFailedOpenAfterAPlayLeavesSilenceAndNoDevice)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.FailNextOpen(kFileNotFound, QStringLiteral("Resource not found."));
    player.SetFileName(QStringLiteral("/gone.mp3"));
    try {
        player.Open();
        FAIL() << "no exception";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource not found."));
    }
    EXPECT_EQ(player.Error(), kFileNotFound);
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_TRUE(media.devices.empty());
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.FileName(), QStringLiteral("/gone.mp3"));
    EXPECT_THROW(player.Stop(), EMCIDeviceError);
}

TEST_F(MediaPlayerControl, anOpenErrorWithoutTextIsAnUnknownErrorCode)
{
    media.FailNextOpen(kInternal, QString());
    player.SetFileName(QStringLiteral("/a.mp3"));
    try {
        player.Open();
        FAIL() << "no exception";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown error code"));
    }
}

TEST_F(MediaPlayerControl, aFailedCloseIsRecordedAndKeepsTheDevice)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.FailNextClose(kInternal);
    player.Close();
    EXPECT_EQ(player.Error(), kInternal);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 1);
    player.Close();
    EXPECT_EQ(player.Error(), kNoError);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 0);
}

TEST_F(MediaPlayerControl, aDeviceThatStopsAnsweringIsForgottenSoTheNextStopSaysNothingIsOpen)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.FailNextStop(kNotResponding);
    EXPECT_NO_THROW(player.Stop());
    EXPECT_EQ(player.Error(), kNotResponding);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 0);
    EXPECT_EQ(media.Sounding(), 0);
    try {
        player.Stop();
        FAIL() << "no exception";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No MCI device open"));
    }

    // A close inside the next open that finds the device given up does not hold the open back.
    PlayFile(QStringLiteral("/b.mp3"));
    media.FailNextClose(kNotResponding);
    PlayFile(QStringLiteral("/c.mp3"));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 3);
}

TEST_F(MediaPlayerControl, aFailedCloseInsideOpenIsNotReportedAndTheNewDeviceReplacesTheOld)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.FailNextClose(kInternal);
    PlayFile(QStringLiteral("/b.mp3"));
    EXPECT_EQ(player.DeviceID(), 2);
    EXPECT_TRUE(player.IsOpen());
}

TEST_F(MediaPlayerControl, theNoticeOfACutShortPlayArrivesAfterTheNextPlayStartedAndChangesNothing)
{
    PlayFile(QStringLiteral("/a.mp3"));
    PlayFile(QStringLiteral("/b.mp3"));
    // Device 1's notice was posted by the close inside the second open; it is handled only now.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(player.NotifyValue(), TMPNotifyValues::nvAborted);
    EXPECT_EQ(player.DeviceID(), 2);
    EXPECT_EQ(media.Sounding(), 2);
}

TEST_F(MediaPlayerControl, destroyingTheControlClosesItsDevice)
{
    {
        TComponent scope(nullptr);
        auto* other = new TMediaPlayer(&scope);
        other->SetMediaBackend(&media);
        other->SetFileName(QStringLiteral("/a.mp3"));
        other->Open();
        other->Play();
        media.calls.clear();
    }
    EXPECT_EQ(media.calls, (std::vector<Call>{{Kind::Close, 1}}));
    EXPECT_EQ(media.Sounding(), 0);
}

TEST_F(MediaPlayerControl, aNoticeAsksForTheModeAndRecordsItsResult)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.calls.clear();
    const std::pair<PlayResult, TMPNotifyValues> rows[] = {
        {PlayResult::Superseded, TMPNotifyValues::nvSuperseded},
        {PlayResult::Failure, TMPNotifyValues::nvFailure},
        {PlayResult::Aborted, TMPNotifyValues::nvAborted},
        {PlayResult::Successful, TMPNotifyValues::nvSuccessful},
    };
    for (const auto& [result, value] : rows) {
        QCoreApplication::postEvent(player.Handle(), new PlayNotice(result, 1));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(player.NotifyValue(), value);
    }
    EXPECT_EQ(media.calls, std::vector<Call>(4, Call{Kind::Mode, 1}));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(media.Sounding(), 1);
}
