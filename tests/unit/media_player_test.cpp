#include "platform/application.h"
#include "platform/media_player.h"
#include "platform/message_box.h"
#include "support/fake_media_system.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::mci;
using testsupport::FakeMediaSystem;
using Command = FakeMediaSystem::Command;

namespace {

class MediaPlayerControl : public ::testing::Test {
protected:
    MediaPlayerControl() { player.SetMediaSystem(&media); }

    void PlayFile(const QString& file)
    {
        player.SetFileName(file);
        player.Open();
        player.Play();
    }

    FakeMediaSystem media;
    TComponent owner{nullptr};
    TMediaPlayer& player = *new TMediaPlayer(&owner);
};

// What one play press sends after the open: the control's own display queries, the rewind
// check, and the play that asks for a completion notice.
std::vector<Command> OpenAndPlay(MCIDEVICEID id, const QString& file)
{
    return {
        {0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT, 0, file},
        {id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_LENGTH, {}},
        {id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_MODE, {}},
        {id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_POSITION, {}},
        {id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_LENGTH, {}},
        {id, MCI_PLAY, MCI_NOTIFY, 0, {}},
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
    EXPECT_TRUE(media.commands.empty());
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
    EXPECT_TRUE(media.commands.empty());
}

TEST_F(MediaPlayerControl, aPlayPressOpensWaitingAndPlaysWithANoticeOnly)
{
    PlayFile(QStringLiteral("/data/Dolg/joke_5.mp3"));
    EXPECT_EQ(media.commands, OpenAndPlay(1, QStringLiteral("/data/Dolg/joke_5.mp3")));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), 1);
    EXPECT_EQ(media.Sounding(), 1);
}

TEST_F(MediaPlayerControl, eachPressClosesTheOpenDeviceFirstAndPlaysFromTheStart)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.commands.clear();
    PlayFile(QStringLiteral("/a.mp3")); // the same joke again restarts it
    std::vector<Command> expected{{1, MCI_CLOSE, MCI_WAIT, 0, {}}};
    for (const Command& c : OpenAndPlay(2, QStringLiteral("/a.mp3")))
        expected.push_back(c);
    EXPECT_EQ(media.commands, expected);
    EXPECT_EQ(media.Sounding(), 2);
    EXPECT_EQ(media.devices.size(), 1u);
}

TEST_F(MediaPlayerControl, stopSilencesAndLeavesTheDeviceOpen)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.commands.clear();
    player.Stop();
    player.Stop();
    EXPECT_EQ(media.commands, (std::vector<Command>{{1, MCI_STOP, MCI_WAIT, 0, {}}, {1, MCI_STOP, MCI_WAIT, 0, {}}}));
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
    ASSERT_GE(media.commands.size(), 6u);
    EXPECT_EQ(media.commands[5], (Command{1, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, 0, {}}));
    EXPECT_EQ(media.commands.back(), (Command{1, MCI_PLAY, MCI_NOTIFY, 0, {}}));
}

TEST_F(MediaPlayerControl, aFailedOpenAfterAPlayLeavesSilenceAndNoDevice)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.FailNextOpen(MCIERR_FILE_NOT_FOUND, QStringLiteral("Resource not found."));
    player.SetFileName(QStringLiteral("/gone.mp3"));
    try {
        player.Open();
        FAIL() << "no exception";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource not found."));
    }
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_TRUE(media.devices.empty());
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.FileName(), QStringLiteral("/gone.mp3"));
    EXPECT_THROW(player.Stop(), EMCIDeviceError);
}

TEST_F(MediaPlayerControl, anOpenErrorWithoutTextIsAnUnknownErrorCode)
{
    media.FailNextOpen(MCIERR_INTERNAL, QString());
    player.SetFileName(QStringLiteral("/a.mp3"));
    try {
        player.Open();
        FAIL() << "no exception";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown error code"));
    }
}

TEST_F(MediaPlayerControl, aFailedCloseInsideOpenIsNotReportedAndTheNewDeviceReplacesTheOld)
{
    PlayFile(QStringLiteral("/a.mp3"));
    media.FailNextClose(MCIERR_INTERNAL);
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
        other->SetMediaSystem(&media);
        other->SetFileName(QStringLiteral("/a.mp3"));
        other->Open();
        other->Play();
        media.commands.clear();
    }
    EXPECT_EQ(media.commands, (std::vector<Command>{{1, MCI_CLOSE, MCI_WAIT, 0, {}}}));
    EXPECT_EQ(media.Sounding(), 0);
}
